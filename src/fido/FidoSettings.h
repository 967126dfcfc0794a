#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The PIN policy and configuration state of an authenticator, from its getInfo.
struct FidoSettings {
    // 0 when the authenticator does not report one.
    uint64_t minPinLength = 0;
    bool forcePinChange = false;
    // None when the option is not supported.
    std::optional<bool> alwaysUv{};
    std::optional<bool> enterpriseAttestation{};
    // None when the authenticator does not report it.
    std::optional<int64_t> remainingDiscoverableCredentials{};
    // authenticatorConfig (the authnrCfg option).
    bool configSupported = false;
};

// Raise FidoError as the device reports it.
FidoSettings fidoGetSettings(const std::string& path);

// authenticatorConfig under a token for the PIN. The authenticator refuses a minimum below
// the current one with FIDO_ERR_PIN_POLICY_VIOLATION.
void fidoSetMinPinLength(const std::string& path, size_t length, const std::string& pin);
void fidoForcePinChange(const std::string& path, const std::string& pin);
void fidoToggleAlwaysUv(const std::string& path, const std::string& pin);
