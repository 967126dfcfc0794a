#include "app/JsonValues.h"

#include "app/JoinStrings.h"
#include "encoding/Hex.h"

nlohmann::json jsonHex(const std::vector<uint8_t>& bytes) {
    return joinStrings(bytesToHexList(bytes), "");
}

nlohmann::json jsonTextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json jsonHexOrNull(const std::vector<uint8_t>& bytes) {
    return bytes.empty() ? nlohmann::json(nullptr) : jsonHex(bytes);
}
