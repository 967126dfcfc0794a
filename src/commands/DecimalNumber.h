#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The text read as a decimal number; nothing when it is empty, holds anything but the digits
// 0-9, or exceeds 64 bits.
std::optional<uint64_t> readDecimal(const std::string& text);
