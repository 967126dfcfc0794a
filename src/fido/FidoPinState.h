#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The authenticator's PIN as it can be read without the PIN.
struct FidoPinState {
    // getInfo's clientPin option: absent (the authenticator has no PIN support), false (no PIN
    // set) or true.
    std::optional<bool> clientPin;
    // getPINRetries, asked only while a PIN is set.
    std::optional<int32_t> retries;
};

// Reads the state with getInfo and, while a PIN is set, getPINRetries, in one opening of the
// device; nothing else is sent. Raises FidoError, also for a device that does not answer
// getInfo: libfido2 takes a device whose getInfo failed while opening for a U2F one, which
// must not pass for an authenticator without findings.
FidoPinState fidoReadPinState(const std::string& path);
