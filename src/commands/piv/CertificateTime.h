#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A certificate time as the listing shows it ("Jan  5 09:30:00 2025 GMT", seconds possibly
// with a fraction) in ISO 8601 UTC ("2025-01-05T09:30:00Z", the fraction dropped); nothing
// for a text of another shape.
std::optional<std::string> isoCertificateTime(const std::string& text);

// The same time in seconds since 1970-01-01 00:00:00 UTC; nothing for a text of another shape.
std::optional<int64_t> certificateTimeSeconds(const std::string& text);
