/*
 * Reads the state that "check" judges through the device's C functions and turns their result
 * codes into values. A code meaning the card does not know a command becomes an empty optional,
 * and the rules turn that into a note. Not found on the first PIV read, or on the TOTP read, means
 * the function is absent. Every other nonzero code goes to throwOnError, so a fault never passes
 * for a missing feature.
 */
#include "commands/check/KeyCheckReading.h"

#include "app/KeyManagementError.h"
#include "commands/piv/CertificateTime.h"
#include "commands/piv/PivCertificateEntry.h"
#include "device/otp/Totp.h"
#include "device/piv/Piv.h"
#include "device/transport/QuenlixKeyError.h"

#include <algorithm>

namespace {

using CredentialRead = int32_t (*)(const char*, int32_t*, int32_t*, int32_t*);

// The credential's metadata; a card that does not know GET METADATA answers 6D00.
std::optional<PivCredentialState> readCredential(CredentialRead read,
                                                 const std::string& readerName) {
    // The -1 values stay if the card reports no counts, matching PivCredentialState's "none
    // given".
    int32_t total = -1;
    int32_t remaining = -1;
    int32_t isDefault = 0;
    const int32_t code = read(readerName.c_str(), &total, &remaining, &isDefault);
    // The card does not support GET METADATA, so the credential gets no state rather than a
    // failure.
    if (code == QUENLIX_KEY_ERROR_UNEXPECTED_SMARTCARD_STATE) {
        return std::nullopt;
    }
    throwOnError(code);
    // Any nonzero flag counts as default.
    return PivCredentialState{total, remaining, isDefault != 0};
}

std::optional<PivKeysState> readKeys(const std::string& readerName) {
    // Value-initialised, so fields the call does not fill read as zero.
    PivKeyListing listing{};
    throwOnError(piv_listKeys(readerName.c_str(), &listing));
    if (listing.metadataReported == 0) {
        // Only a card that does not know the command lacks the metadata; any other refusal is
        // a fault, which must not pass for a card without it.
        if (listing.refusal != QUENLIX_KEY_ERROR_UNEXPECTED_SMARTCARD_STATE) {
            // No metadata together with no refusal code is inconsistent and is raised as an
            // invalid response instead of being passed over.
            throwOnError(listing.refusal == 0 ? QUENLIX_KEY_ERROR_INVALID_RESPONSE
                                              : listing.refusal);
        }
        return std::nullopt;
    }
    PivKeysState keys{listing.managementKeyIsDefault != 0, {}};
    // The reported count is capped at pivKeySlotCount, so at most that many entries are read from
    // the listing.
    const uint64_t count = std::min<uint64_t>(listing.keyCount, pivKeySlotCount);
    for (uint64_t i = 0; i < count; ++i) {
        keys.keys.push_back(
            {listing.keys[i].slot, listing.keys[i].certificate == PIV_CERTIFICATE_DIFFERS});
    }
    return keys;
}

// The certificates that can be read; an object that holds none (an emptied one) is passed
// over, as the listing shows it.
std::vector<PivCertificateDates> readCertificateDates(const std::string& readerName) {
    std::vector<PivCertificateDates> certificates;
    for (const CertificateListEntry& entry : listCertificateEntries(readerName)) {
        if (!entry.hasCertificate) {
            continue;
        }
        // Dates that cannot be converted become an empty optional in seconds and an empty text,
        // and checkDates later notes them.
        certificates.push_back({entry.slot, certificateTimeSeconds(entry.notBefore),
                                certificateTimeSeconds(entry.notAfter),
                                isoCertificateTime(entry.notBefore).value_or(""),
                                isoCertificateTime(entry.notAfter).value_or("")});
    }
    return certificates;
}

} // namespace

std::optional<PivCheckState> readPivCheckState(const std::string& readerName) {
    PivCheckState state;
    try {
        // The PIN read doubles as the probe for the PIV function: not found means the card has no
        // PIV at all, and any other error propagates.
        state.pin = readCredential(piv_getPinRetries, readerName);
    } catch (const KeyManagementError& error) {
        if (error.code == QUENLIX_KEY_ERROR_NOT_FOUND) {
            return std::nullopt;
        }
        throw;
    }
    // The PUK is read only when the PIN's metadata came back; otherwise it stays empty and
    // checkCredentials notes both.
    if (state.pin) {
        state.puk = readCredential(piv_getPukRetries, readerName);
    }
    // Key metadata and certificates are read whether or not the credentials were reported.
    state.keys = readKeys(readerName);
    state.certificates = readCertificateDates(readerName);
    return state;
}

std::optional<TotpPinState> readTotpPinState(const std::string& readerName) {
    int32_t maxTries = 0;
    int32_t triesLeft = 0;
    int32_t pinSet = 0;
    const int32_t code = totp_getPinInfo(readerName.c_str(), &maxTries, &triesLeft, &pinSet);
    // Not found means the key has no TOTP function.
    if (code == QUENLIX_KEY_ERROR_NOT_FOUND) {
        return std::nullopt;
    }
    throwOnError(code);
    return TotpPinState{maxTries, triesLeft, pinSet != 0};
}
