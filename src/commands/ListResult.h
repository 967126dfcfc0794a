#pragma once

#include "app/ResultOutput.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// One smart-card reader that holds a key.
struct KeyReaderEntry {
    std::string name;
    // Only with --serials; empty when the key reports none.
    std::optional<uint64_t> serialNumber;
};

// What "list" found; a part that was not asked for (or not reached yet) is empty.
struct DeviceListResult {
    // --serials: the readers each with its key's serial number, and nothing else.
    bool withSerials = false;
    std::optional<std::vector<KeyReaderEntry>> readers;
    std::optional<std::vector<std::string>> fidoPaths;
};

std::string resultText(const DeviceListResult& result);

JsonDocument resultJson(const DeviceListResult& result);
