/*
 * Turns the certificate validity time text into ISO 8601 UTC text, and from there into seconds
 * since the Unix epoch. certificateTimeSeconds never parses the original text itself: it reparses
 * the output of isoCertificateTime, so both functions accept exactly the same inputs and apply the
 * same range checks.
 */
#include "commands/piv/CertificateTime.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

// Three-letter English month abbreviations; a month's number is its position here plus one.
constexpr std::array<std::string_view, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Exact, case-sensitive match, e.g. "Mar" gives 3 while "mar" or "March" gives nothing.
std::optional<int> monthNumber(std::string_view name) {
    for (size_t index = 0; index < monthNames.size(); ++index) {
        if (monthNames[index] == name) {
            return static_cast<int>(index) + 1;
        }
    }
    return std::nullopt;
}

bool inRange(int value, int lowest, int highest) {
    return value >= lowest && value <= highest;
}

} // namespace

std::optional<std::string> isoCertificateTime(const std::string& text) {
    char month[4] = {};
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int clockEnd = 0;
    // %n stores how far the clock reached and is not counted in the returned 5, so clockEnd marks
    // where an optional fraction or the year begins.
    if (std::sscanf(text.c_str(), "%3s %d %d:%d:%d%n", month, &day, &hour, &minute, &second,
                    &clockEnd) != 5) {
        return std::nullopt;
    }
    size_t position = static_cast<size_t>(clockEnd);
    // For "Jan  5 09:30:00.123 2025 GMT" clockEnd points at '.', the loop skips ".123", and rest
    // becomes " 2025 GMT".
    if (position < text.size() && text[position] == '.') {
        ++position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            ++position;
        }
    }
    int year = 0;
    int yearEnd = 0;
    const std::string rest = text.substr(position);
    // yearEnd stays 0 when " GMT" does not match, and must equal rest's length so nothing may
    // follow GMT.
    if (std::sscanf(rest.c_str(), " %d GMT%n", &year, &yearEnd) != 1 || yearEnd == 0 ||
        static_cast<size_t>(yearEnd) != rest.size()) {
        return std::nullopt;
    }
    const std::optional<int> monthIndex = monthNumber(month);
    // Seconds may reach 60 for a leap second; days are checked only against 1..31, not against the
    // month.
    if (!monthIndex || !inRange(day, 1, 31) || !inRange(hour, 0, 23) || !inRange(minute, 0, 59) ||
        !inRange(second, 0, 60) || !inRange(year, 0, 9999)) {
        return std::nullopt;
    }
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, *monthIndex, day, hour,
                  minute, second);
    return std::string(iso);
}

std::optional<int64_t> certificateTimeSeconds(const std::string& text) {
    const std::optional<std::string> iso = isoCertificateTime(text);
    if (!iso) {
        return std::nullopt;
    }
    std::tm time{};
    if (std::sscanf(iso->c_str(), "%d-%d-%dT%d:%d:%d", &time.tm_year, &time.tm_mon, &time.tm_mday,
                    &time.tm_hour, &time.tm_min, &time.tm_sec) != 6) {
        return std::nullopt;
    }
    // struct tm counts years from 1900 and months from 0, so 2025-01-05 becomes tm_year 125,
    // tm_mon 0; timegm reads the fields as UTC.
    time.tm_year -= 1900;
    time.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&time));
}
