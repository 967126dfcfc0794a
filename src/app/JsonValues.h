#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The shapes the JSON documents give to values: byte strings as upper-case hex, absent
// values as null.

nlohmann::json jsonHex(const std::vector<uint8_t>& bytes);

// Null for an empty text (a value the device does not hold).
nlohmann::json jsonTextOrNull(const std::string& text);

// Null for no bytes.
nlohmann::json jsonHexOrNull(const std::vector<uint8_t>& bytes);

template <typename Value> nlohmann::json jsonOptional(const std::optional<Value>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
