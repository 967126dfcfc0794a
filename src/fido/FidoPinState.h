#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The authenticator's PIN as it can be read without the PIN.
struct FidoPinState {
    // False for a device that speaks only U2F; then nothing else was read.
    bool fido2 = true;
    // getInfo's clientPin option: absent (the authenticator has no PIN support), false (no PIN
    // set) or true.
    std::optional<bool> clientPin;
    // getPINRetries, asked only while a PIN is set.
    std::optional<int32_t> retries;
};

// Reads the state with getInfo and, while a PIN is set, getPINRetries, in one opening of the
// device; nothing else is sent. Raises FidoError.
FidoPinState fidoReadPinState(const std::string& path);
