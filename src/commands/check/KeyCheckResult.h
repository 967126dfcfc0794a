#pragma once

#include "app/ResultOutput.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The result of "check": what is weak on the key, each with a fix, and what could not be
// looked at. Built once; the text and the JSON document are two renderings of it.

enum class CheckSeverity { problem, warning };

// The kinds of finding, problems first, each group in the order the report shows them.
enum class CheckId {
    pivDefaultPin,
    pivDefaultPuk,
    pivDefaultManagementKey,
    pivPinBlocked,
    pivPukBlocked,
    pivCertificateExpired,
    pivCertificateMismatch,
    fidoPinBlocked,
    totpPinBlocked,
    pivPinRetriesLow,
    pivPukRetriesLow,
    pivCertificateExpiring,
    pivCertificateNotYetValid,
    pivCertificateWithoutKey,
    fidoNoPin,
    fidoPinRetriesLow,
    totpPinRetriesLow,
};

struct CheckFinding {
    CheckId id;
    // The key slot the finding is about; none for a credential.
    std::optional<uint8_t> slot;
    std::string message;
    // A command line with secrets as "-"; empty when there is no fix to run.
    std::string fix;
};

struct KeyCheckResult {
    // In report order once sortFindings has run.
    std::vector<CheckFinding> findings;
    // Functions and checks that were left out, and why.
    std::vector<std::string> notes;
};

CheckSeverity severityOf(CheckId id);
// "piv-default-pin", ...
const char* nameOf(CheckId id);
// "piv", "totp" or "fido".
const char* appletOf(CheckId id);

// Problems before warnings, each group in the order of CheckId, slots in slot-table order.
void sortFindings(std::vector<CheckFinding>& findings);

// 0 with no finding, 1 with warnings only, 2 with at least one problem.
int32_t checkExitCode(const KeyCheckResult& result);

std::string resultText(const KeyCheckResult& result);
JsonDocument resultJson(const KeyCheckResult& result);
