#pragma once

#include "app/ResultOutput.h"
#include "commands/piv/PivCertificateEntry.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The results of the piv command's information actions, each with its text and its JSON
// document.

struct PivRetries {
    int32_t remaining = -1;
    int32_t total = -1;
};

// "--info".
struct PivInfoResult {
    std::string version;
    uint64_t serialNumber = 0;
    // Empty when the card holds none.
    std::vector<uint8_t> chuid;
    std::vector<uint8_t> ccc;
    PivRetries pin;
    PivRetries puk;
};

std::string resultText(const PivInfoResult& result);
JsonDocument resultJson(const PivInfoResult& result);

// "--list-certificates": the slots that hold a certificate object, in slot order.
struct PivCertificateListResult {
    std::vector<CertificateListEntry> entries;
};

std::string resultText(const PivCertificateListResult& result);
JsonDocument resultJson(const PivCertificateListResult& result);

// "--read-certificate" without --output: the text is the certificate in PEM.
struct PivCertificateResult {
    CertificateListEntry entry;
};

std::string resultText(const PivCertificateResult& result);
JsonDocument resultJson(const PivCertificateResult& result);
