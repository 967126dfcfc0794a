/*
 * Shapes values for the JSON documents: bytes as one joined hex text, and an empty text or empty
 * bytes as null.
 */
#include "app/JsonValues.h"

#include "app/JoinStrings.h"
#include "encoding/Hex.h"

JsonDocument jsonHex(const std::vector<uint8_t>& bytes) {
    return joinStrings(bytesToHexList(bytes), "");
}

JsonDocument jsonTextOrNull(const std::string& text) {
    return text.empty() ? JsonDocument(nullptr) : JsonDocument(text);
}

JsonDocument jsonHexOrNull(const std::vector<uint8_t>& bytes) {
    return bytes.empty() ? JsonDocument(nullptr) : jsonHex(bytes);
}
