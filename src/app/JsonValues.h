#pragma once

#include "app/ResultOutput.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The shapes the JSON documents give to values: byte strings as upper-case hex, absent
// values as null.

JsonDocument jsonHex(const std::vector<uint8_t>& bytes);

// Null for an empty text (a value the device does not hold).
JsonDocument jsonTextOrNull(const std::string& text);

// Null for no bytes.
JsonDocument jsonHexOrNull(const std::vector<uint8_t>& bytes);

template <typename Value> JsonDocument jsonOptional(const std::optional<Value>& value) {
    return value ? JsonDocument(*value) : JsonDocument(nullptr);
}
