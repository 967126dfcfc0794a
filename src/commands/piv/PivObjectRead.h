#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reading the CHUID and CCC objects for the piv command (encoding/Hex.h shows them).

using PivObjectEntryPoint = int32_t (*)(const char* readerName, uint8_t* data, uint64_t* size);

// The whole object as the entry point hands it out by the size protocol; throws
// KeyManagementError on failure.
std::vector<uint8_t> readPivObject(const std::string& readerName, PivObjectEntryPoint entryPoint);
