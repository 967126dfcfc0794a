#include "commands/DecimalNumber.h"

#include <charconv>

std::optional<uint64_t> readDecimal(const std::string& text) {
    // from_chars takes digits only for an unsigned number (no sign, no blanks) and reports a
    // value beyond 64 bits; what it leaves unread refuses the text.
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}
