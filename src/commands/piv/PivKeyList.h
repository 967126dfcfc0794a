#pragma once

#include "app/ResultOutput.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The result of "piv --list-keys", built once and rendered from here: the names are those the
// listing prints, "unknown (0xNN)" for a byte the program has no name for.
struct PivManagementKeyEntry {
    // "TDES", "AES128", "AES192", "AES256".
    std::string algorithm;
    bool isDefault = false;
};

struct PivKeyEntry {
    uint8_t slot = 0;
    // "RSA1024", "RSA2048", "ECCP256", "ECCP384".
    std::string algorithm;
    // "generated", "imported".
    std::string origin;
    // "never", "once", "always".
    std::string pinPolicy;
    // "never", "always", "cached".
    std::string touchPolicy;
    // Whether the slot's certificate holds this key.
    enum class Certificate { none, matches, mismatch } certificate = Certificate::none;
};

struct PivKeyList {
    PivManagementKeyEntry managementKey;
    // The slots that hold a key, in slot-table order.
    std::vector<PivKeyEntry> keys;
};

// Reads the management key and the slots' keys in one session; none when the key does not
// report the metadata of its keys. Throws KeyManagementError when reading fails.
std::optional<PivKeyList> readPivKeyList(const std::string& readerName);

// The listing's lines, each ended with a line feed.
std::string resultText(const PivKeyList& list);
// The document: management_key (algorithm, default) and slots (slot, algorithm, origin,
// pin_policy, touch_policy, certificate: "none", "matches" or "mismatch").
JsonDocument resultJson(const PivKeyList& list);
