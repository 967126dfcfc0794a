#include "crypto/Aes.h"
#include "crypto/TripleDes.h"
#include "device/piv/Piv.h"
#include "device/piv/PivAnswers.h"
#include "device/piv/PivSession.h"
#include "device/session/PinLength.h"
#include "device/transport/DeviceException.h"
#include "encoding/BerTlvBuilder.h"
#include "encoding/SecretText.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr uint8_t insVerify = 0x20;
constexpr uint8_t insChangeReferenceData = 0x24;
constexpr uint8_t insResetRetryCounter = 0x2C;
constexpr uint8_t insGeneralAuthenticate = 0x87;
constexpr uint8_t insSetManagementKey = 0xFF;

constexpr uint8_t managementKeyReference = 0x9B;

constexpr uint8_t tagAuthenticationTemplate = 0x7C;
constexpr uint8_t tagWitness = 0x81;
constexpr uint8_t tagResponse = 0x82;

constexpr uint8_t pinPadding = 0xFF;

void require(bool valid, QuenlixKeyError code) {
    if (!valid) {
        throw DeviceException(code, 0);
    }
}

void requirePivPinLength(const SecretBytes& pin, QuenlixKeyError failure) {
    requirePinLength(pin, pivMinimumPinLength, pivMaximumPinLength, failure);
}

bool validPuk(const SecretBytes& puk) {
    return puk.size() == pivPukLength;
}

// The PIN's bytes followed by 0xFF up to the field of pivMaximumPinLength bytes the card expects.
SecretBytes padded(const SecretBytes& pin) {
    // Filled first and overwritten, not grown: growing a copy makes GCC 12 at -O3 warn about
    // a write past the buffer that cannot happen.
    SecretBytes field(pivMaximumPinLength, pinPadding);
    std::copy_n(pin.begin(), std::min(pin.size(), field.size()), field.begin());
    return field;
}

SecretBytes joined(const SecretBytes& first, const SecretBytes& second) {
    SecretBytes data;
    data.reserve(first.size() + second.size());
    data.insert(data.end(), first.begin(), first.end());
    data.insert(data.end(), second.begin(), second.end());
    return data;
}

// 7C holding one element: 7C 02 81 00 asks for a witness, 7C 0A 82 08 ... answers it.
Bytes authenticationTemplate(uint8_t tag, const Bytes& value) {
    BerTlvBuilder builder;
    builder.addConstructed(tagAuthenticationTemplate).addPrimitive(tag, value);
    return builder.build();
}

// P1 names the management key's algorithm; a card whose key is of another one refuses it.
Bytes generalAuthenticate(CardChannel& channel, uint8_t algorithm, const Bytes& data) {
    return sendCommand(channel, insGeneralAuthenticate, algorithm, managementKeyReference, data,
                       noTimeLimit);
}

Bytes encryptedWitness(const PivManagementKeyAlgorithm& algorithm, const SecretBytes& key,
                       const Bytes& witness) {
    // One block of the algorithm; anything else cannot be answered.
    require(witness.size() == algorithm.blockSize, QUENLIX_KEY_ERROR_AUTH);
    if (algorithm.id == pivTripleDes) {
        return tripleDesEncrypt(key, witness, SymmetricCipher::TripleDes);
    }
    return aesEncrypt(key, witness);
}

// The first algorithm of the table with the key's length: Triple-DES for 24 bytes.
const PivManagementKeyAlgorithm& managementKeyAlgorithmFor(const SecretBytes& key) {
    const auto* algorithm = std::find_if(
        pivManagementKeyAlgorithms.begin(), pivManagementKeyAlgorithms.end(),
        [&](const PivManagementKeyAlgorithm& entry) { return entry.keyLength == key.size(); });
    require(algorithm != pivManagementKeyAlgorithms.end(), QUENLIX_KEY_ERROR_AUTH);
    return *algorithm;
}

} // namespace

void PivSession::verifyPin(const SecretBytes& pin) {
    requirePivPinLength(pin, QUENLIX_KEY_ERROR_AUTH);
    sendSecretCommand(channel(), insVerify, 0x00, pinReference, padded(pin), noTimeLimit);
}

void PivSession::changePin(const SecretBytes& oldPin, const SecretBytes& newPin) {
    requirePivPinLength(oldPin, QUENLIX_KEY_ERROR_AUTH);
    requirePivPinLength(newPin, QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL);
    sendSecretCommand(channel(), insChangeReferenceData, 0x00, pinReference,
                      joined(padded(oldPin), padded(newPin)), noTimeLimit);
}

void PivSession::changePuk(const SecretBytes& oldPuk, const SecretBytes& newPuk) {
    require(validPuk(oldPuk), QUENLIX_KEY_ERROR_AUTH);
    require(validPuk(newPuk), QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL);
    sendSecretCommand(channel(), insChangeReferenceData, 0x00, pukReference, joined(oldPuk, newPuk),
                      noTimeLimit);
}

void PivSession::unblockPin(const SecretBytes& puk, const SecretBytes& newPin) {
    require(validPuk(puk), QUENLIX_KEY_ERROR_AUTH);
    requirePivPinLength(newPin, QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL);
    sendSecretCommand(channel(), insResetRetryCounter, 0x00, pinReference,
                      joined(puk, padded(newPin)), noTimeLimit);
}

// The card sends a random witness; encrypting it under the management key proves the key.
// Whatever goes wrong on the way is one failed authentication.
void PivSession::authenticate(const SecretBytes& managementKeyHex) {
    try {
        const SecretBytes key = decodeSecretHex(managementKeyHex);
        const PivManagementKeyAlgorithm* algorithm = &managementKeyAlgorithmFor(key);
        const Bytes askWitness = authenticationTemplate(tagWitness, {});
        Bytes answer;
        try {
            answer = generalAuthenticate(channel(), algorithm->id, askWitness);
        } catch (const DeviceException&) {
            // 24 bytes are AES-192 as well, on a card that refuses Triple-DES and says so. A
            // Triple-DES card never gets here, so it sees the commands it always has.
            if (algorithm->id != pivTripleDes ||
                getManagementKeyMetadata().algorithm != pivAes192) {
                throw;
            }
            algorithm = findPivManagementKeyAlgorithm(pivAes192);
            answer = generalAuthenticate(channel(), algorithm->id, askWitness);
        }
        const Bytes encrypted = encryptedWitness(*algorithm, key, parsePivWitness(answer));
        generalAuthenticate(channel(), algorithm->id,
                            authenticationTemplate(tagResponse, encrypted));
    } catch (const std::runtime_error&) {
        throw DeviceException(QUENLIX_KEY_ERROR_AUTH, 0);
    }
}

void PivSession::setManagementKey(const SecretBytes& newManagementKeyHex, uint8_t algorithm) {
    try {
        const SecretBytes key = decodeSecretHex(newManagementKeyHex);
        const PivManagementKeyAlgorithm* entry = findPivManagementKeyAlgorithm(algorithm);
        require(entry != nullptr && key.size() == entry->keyLength,
                QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL);
        const SecretBytes header{algorithm, managementKeyReference,
                                 static_cast<uint8_t>(entry->keyLength)};
        sendSecretCommand(channel(), insSetManagementKey, 0xFF, 0xFF, joined(header, key),
                          noTimeLimit);
    } catch (const std::runtime_error&) {
        throw DeviceException(QUENLIX_KEY_ERROR_INVALID_AUTH_CREDENTIAL, 0);
    }
}
