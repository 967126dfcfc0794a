#pragma once

#include "app/ResultOutput.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// What "info" reads from a key, filled value by value; a value not read yet is empty.
struct KeyIdentityResult {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> date;
    // Also empty when the key reports none.
    std::optional<uint64_t> serialNumber;
};

// The lines of the values read so far, in their order.
std::string resultText(const KeyIdentityResult& result);

JsonDocument resultJson(const KeyIdentityResult& result);
