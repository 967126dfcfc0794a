#include "app/PrintableText.h"

#include <cstddef>
#include <cstdio>

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The bidirectional embeddings and overrides (LRE, RLE, PDF, LRO, RLO) and isolates (LRI, RLI,
// FSI, PDI): they reorder what follows them on the line.
bool isBidiControl(char32_t codePoint) {
    return (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// C0, DEL and C1 are the control characters.
bool isShown(char32_t codePoint) {
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    return !control && !isBidiControl(codePoint);
}

// The length of the valid UTF-8 sequence that starts at `start` and encodes a character shown
// as it is; 0 when the byte there is to be escaped.
size_t shownSequenceLength(const std::string& text, size_t start) {
    const auto lead = static_cast<unsigned char>(text[start]);
    size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        return isShown(lead) ? 1 : 0;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - start < length) {
        return 0;
    }
    for (size_t index = 1; index < length; ++index) {
        const auto byte = static_cast<unsigned char>(text[start + index]);
        if (!isContinuation(byte)) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || surrogate || codePoint > 0x10FFFF || !isShown(codePoint)) {
        return 0;
    }
    return length;
}

void appendEscaped(std::string& printable, char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
    printable += escaped;
}

} // namespace

std::string printableText(const std::string& text) {
    std::string printable;
    printable.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t length = shownSequenceLength(text, position);
        if (length == 0) {
            appendEscaped(printable, text[position]);
            ++position;
            continue;
        }
        printable.append(text, position, length);
        position += length;
    }
    return printable;
}

bool isPrintableText(const std::string& text) {
    return printableText(text) == text;
}
