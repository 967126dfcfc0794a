#pragma once

#include "app/ResultOutput.h"
#include "fido/FidoCredentials.h"
#include "fido/FidoSettings.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The results of the fido command's information actions, each with its text and its JSON
// document.

// "--info", filled value by value; a value not read yet is empty.
struct FidoInfoResult {
    std::string product;
    std::string path;
    std::optional<std::string> version{};
    // 32 upper-case hex digits.
    std::optional<std::string> aaguid{};
    std::optional<std::vector<std::string>> protocols{};
};

std::string resultText(const FidoInfoResult& result);
JsonDocument resultJson(const FidoInfoResult& result);

// "--pin-retries".
struct FidoPinRetriesResult {
    int32_t retries = 0;
};

std::string resultText(const FidoPinRetriesResult& result);
JsonDocument resultJson(const FidoPinRetriesResult& result);

// "--settings".
struct FidoSettingsResult {
    FidoSettings settings;
};

std::string resultText(const FidoSettingsResult& result);
JsonDocument resultJson(const FidoSettingsResult& result);

// "--list-credentials": the listing as the device layer reads it.
std::string resultText(const FidoCredentialListing& result);
JsonDocument resultJson(const FidoCredentialListing& result);
