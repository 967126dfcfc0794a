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

struct Utf8Character {
    size_t length; // 0 when the bytes at the start do not form a valid UTF-8 sequence
    char32_t codePoint;
};

// The valid UTF-8 sequence that starts at `start`: not truncated, not overlong, no surrogate,
// nothing beyond U+10FFFF.
Utf8Character characterAt(const std::string& text, size_t start) {
    const auto lead = static_cast<unsigned char>(text[start]);
    size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        return {1, lead};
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
        return {0, 0};
    }
    if (text.size() - start < length) {
        return {0, 0};
    }
    for (size_t index = 1; index < length; ++index) {
        const auto byte = static_cast<unsigned char>(text[start + index]);
        if (!isContinuation(byte)) {
            return {0, 0};
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || surrogate || codePoint > 0x10FFFF) {
        return {0, 0};
    }
    return {length, codePoint};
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
        const Utf8Character character = characterAt(text, position);
        if (character.length == 0 || !isShown(character.codePoint)) {
            appendEscaped(printable, text[position]);
            ++position;
            continue;
        }
        printable.append(text, position, character.length);
        position += character.length;
    }
    return printable;
}

bool isPrintableText(const std::string& text) {
    size_t position = 0;
    while (position < text.size()) {
        const Utf8Character character = characterAt(text, position);
        if (character.length == 0) {
            ++position; // not UTF-8: a name typed in another encoding, shown escaped
            continue;
        }
        if (!isShown(character.codePoint)) {
            return false;
        }
        position += character.length;
    }
    return true;
}
