#pragma once

#include "commands/check/KeyCheckResult.h"
#include "fido/FidoPinState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What "check" reads from each function of the key, and the findings each state gives. The
// states are plain values, so that the rules can be judged without a key.

// A PIV PIN or PUK as its metadata reports it; counts are -1 when the card gave none.
struct PivCredentialState {
    int32_t totalRetries = -1;
    int32_t remainingRetries = -1;
    bool isDefault = false;
};

// A slot's certificate that could be read; times in seconds since 1970, none when the text the
// certificate gave could not be read.
struct PivCertificateDates {
    uint8_t slot = 0;
    std::optional<int64_t> notBefore;
    std::optional<int64_t> notAfter;
    // As ISO 8601 UTC, for the messages.
    std::string notBeforeText;
    std::string notAfterText;
};

// A slot that holds a key, from the keys' metadata.
struct PivSlotKey {
    uint8_t slot = 0;
    // The slot's certificate object is there but holds another key's certificate.
    bool certificateDiffers = false;
};

// What the card reports of the metadata of its management key and slots.
struct PivKeysState {
    bool managementKeyIsDefault = false;
    std::vector<PivSlotKey> keys;
};

struct PivCheckState {
    // None when the card does not report the PIN's and PUK's metadata.
    std::optional<PivCredentialState> pin;
    std::optional<PivCredentialState> puk;
    // None when the card does not report the metadata of its keys.
    std::optional<PivKeysState> keys;
    std::vector<PivCertificateDates> certificates;
};

struct TotpPinState {
    int32_t maxTries = 0;
    int32_t triesLeft = 0;
    bool pinSet = false;
};

// The authenticator's retry counter starts at 8 (CTAP 2.1).
inline constexpr int32_t fidoFullPinRetries = 8;

// Findings and notes of each function, added to the result; now and the warning span in
// seconds since 1970 and in days.
void checkPiv(const PivCheckState& state, int64_t now, int32_t days, KeyCheckResult& result);
void checkTotp(const TotpPinState& state, KeyCheckResult& result);
void checkFido(const FidoPinState& state, KeyCheckResult& result);
