#pragma once

#include "app/ResultOutput.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The results of the totp and hotp commands' information actions, each with its text and its
// JSON document.

// "totp --info".
struct TotpInfoResult {
    std::string version;
    int32_t slots = 0;
};

std::string resultText(const TotpInfoResult& result);
JsonDocument resultJson(const TotpInfoResult& result);

// "totp --pin-info".
struct TotpPinInfoResult {
    // As the card reports it: 0 for no PIN.
    int32_t pinSet = 0;
    int32_t triesLeft = 0;
    int32_t maxTries = 0;
};

std::string resultText(const TotpPinInfoResult& result);
JsonDocument resultJson(const TotpPinInfoResult& result);

struct TotpSlotEntry {
    uint8_t slot = 0;
    std::string account;
    // Empty when the slot has none.
    std::string issuer;
    bool pinProtected = false;
};

// "totp --list-slots", filled slot by slot.
struct TotpSlotListResult {
    size_t configured = 0;
    int32_t total = 0;
    std::vector<TotpSlotEntry> slots{};
};

std::string resultText(const TotpSlotListResult& result);
JsonDocument resultJson(const TotpSlotListResult& result);

// "totp --gen-totp".
struct TotpCodeResult {
    int32_t slot = 0;
    std::string code;
    uint32_t expiresIn = 0;
};

std::string resultText(const TotpCodeResult& result);
JsonDocument resultJson(const TotpCodeResult& result);

struct TotpListedCodeEntry {
    uint8_t slot = 0;
    std::string account;
    // Empty when the slot has none.
    std::string issuer;
    bool pinProtected = false;
    // None for a PIN-protected slot when no PIN was given.
    std::optional<std::string> code{};
    std::optional<uint32_t> expiresIn{};
};

// "totp --list-codes".
struct TotpCodeListResult {
    std::vector<TotpListedCodeEntry> codes{};
};

std::string resultText(const TotpCodeListResult& result);
JsonDocument resultJson(const TotpCodeListResult& result);

// "hotp --info".
struct HotpInfoResult {
    std::string version;
    uint64_t serialNumber = 0;
};

std::string resultText(const HotpInfoResult& result);
JsonDocument resultJson(const HotpInfoResult& result);

// "hotp --gen-hotp".
struct HotpCodeResult {
    std::string code;
};

std::string resultText(const HotpCodeResult& result);
JsonDocument resultJson(const HotpCodeResult& result);
