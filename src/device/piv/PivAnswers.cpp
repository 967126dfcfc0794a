/*
 * Parsers of PIV card answers encoded as BER-TLV. The label, retry and witness parsers throw
 * DeviceException when a required element is missing or malformed. The two metadata parsers never
 * throw themselves; a missing or short element becomes 0.
 */
#include "device/piv/PivAnswers.h"

#include "device/transport/DeviceException.h"
#include "encoding/BerTlvParser.h"

namespace {

constexpr uint32_t tagPropertyTemplate = 0x61;
constexpr uint32_t tagApplicationLabel = 0x50;
constexpr uint32_t tagIsDefault = 0x05;
constexpr uint32_t tagRetries = 0x06;
constexpr uint32_t tagAlgorithm = 0x01;
constexpr uint32_t tagPolicies = 0x02;
constexpr uint32_t tagOrigin = 0x03;
constexpr uint32_t tagPublicKey = 0x04;
constexpr uint32_t tagAuthenticationTemplate = 0x7C;
constexpr uint32_t tagWitness = 0x81;

Bytes findInside(const Bytes& data, uint32_t outerTag, uint32_t innerTag) {
    return BerTlvParser(BerTlvParser(data).find(outerTag)).find(innerTag);
}

// Reading past the end gives 0 instead of failing, so absent metadata fields stay 0.
uint8_t byteAt(const Bytes& value, size_t index) {
    return index < value.size() ? value[index] : 0;
}

} // namespace

std::string parsePivApplicationLabel(const Bytes& selectAnswer) {
    const Bytes label = findInside(selectAnswer, tagPropertyTemplate, tagApplicationLabel);
    if (label.empty()) {
        throw DeviceException(QUENLIX_KEY_ERROR_INVALID_DATA, 0);
    }
    return std::string(label.begin(), label.end());
}

PivRetryInfo parsePivRetryInfo(const Bytes& metadata) {
    BerTlvParser parser(metadata);
    const Bytes isDefault = parser.find(tagIsDefault);
    const Bytes retries = parser.find(tagRetries);
    // The default flag must be exactly one byte; the retry element may be absent, but when present
    // it must hold two bytes, the total and then the remaining count.
    if (isDefault.size() != 1 || (!retries.empty() && retries.size() != 2)) {
        throw DeviceException(QUENLIX_KEY_ERROR_INVALID_DATA, 0);
    }
    PivRetryInfo info;
    info.isDefault = isDefault[0];
    // Without 06 the card reports no counts; they stay -1.
    if (!retries.empty()) {
        info.totalRetries = retries[0];
        info.remainingRetries = retries[1];
    }
    return info;
}

Bytes parsePivWitness(const Bytes& answer) {
    Bytes witness = findInside(answer, tagAuthenticationTemplate, tagWitness);
    // An answer without the witness inside the authentication template is refused as
    // INVALID_RESPONSE.
    if (witness.empty()) {
        throw DeviceException(QUENLIX_KEY_ERROR_INVALID_RESPONSE, 0);
    }
    return witness;
}

PivManagementKeyMetadata parsePivManagementKeyMetadata(const Bytes& metadata) {
    BerTlvParser parser(metadata);
    PivManagementKeyMetadata info;
    info.algorithm = byteAt(parser.find(tagAlgorithm), 0);
    info.isDefault = byteAt(parser.find(tagIsDefault), 0) != 0;
    return info;
}

PivSlotKeyMetadata parsePivKeyMetadata(const Bytes& metadata) {
    BerTlvParser parser(metadata);
    PivSlotKeyMetadata info;
    info.algorithm = byteAt(parser.find(tagAlgorithm), 0);
    // The policy element holds the PIN policy and then the touch policy; 02 03 gives PIN policy 2
    // and touch policy 3, and a single byte leaves the touch policy 0.
    const Bytes policies = parser.find(tagPolicies);
    info.pinPolicy = byteAt(policies, 0);
    info.touchPolicy = byteAt(policies, 1);
    info.origin = byteAt(parser.find(tagOrigin), 0);
    info.publicKey = parser.find(tagPublicKey);
    return info;
}
