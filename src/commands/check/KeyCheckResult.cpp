/*
 * Describes each kind of finding through one constant table indexed by CheckId value, giving its
 * report name, function and severity. The table is checked against the enum at compile time. On
 * that table rest the sort order of findings, the exit code and the two renderings of the result.
 * Text lists findings, then notes, then a summary. JSON carries the same data with counts and one
 * object per finding.
 */
#include "commands/check/KeyCheckResult.h"

#include "app/JsonValues.h"
#include "device/piv/PivTables.h"
#include "encoding/Hex.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace {

// One table row: the id it describes, the name used in JSON, the function ("piv", "fido" or
// "totp") and its severity.
struct CheckKind {
    CheckId id;
    const char* name;
    const char* applet;
    CheckSeverity severity;
};

using enum CheckSeverity;

// One row per CheckId, in its order.
constexpr std::array<CheckKind, 17> checkKinds{{
    {CheckId::pivDefaultPin, "piv-default-pin", "piv", problem},
    {CheckId::pivDefaultPuk, "piv-default-puk", "piv", problem},
    {CheckId::pivDefaultManagementKey, "piv-default-management-key", "piv", problem},
    {CheckId::pivPinBlocked, "piv-pin-blocked", "piv", problem},
    {CheckId::pivPukBlocked, "piv-puk-blocked", "piv", problem},
    {CheckId::pivCertificateExpired, "piv-certificate-expired", "piv", problem},
    {CheckId::pivCertificateMismatch, "piv-certificate-mismatch", "piv", problem},
    {CheckId::fidoPinBlocked, "fido-pin-blocked", "fido", problem},
    {CheckId::totpPinBlocked, "totp-pin-blocked", "totp", problem},
    {CheckId::pivPinRetriesLow, "piv-pin-retries-low", "piv", warning},
    {CheckId::pivPukRetriesLow, "piv-puk-retries-low", "piv", warning},
    {CheckId::pivCertificateExpiring, "piv-certificate-expiring", "piv", warning},
    {CheckId::pivCertificateNotYetValid, "piv-certificate-not-yet-valid", "piv", warning},
    {CheckId::pivCertificateWithoutKey, "piv-certificate-without-key", "piv", warning},
    {CheckId::fidoNoPin, "fido-no-pin", "fido", warning},
    {CheckId::fidoPinRetriesLow, "fido-pin-retries-low", "fido", warning},
    {CheckId::totpPinRetriesLow, "totp-pin-retries-low", "totp", warning},
}};

// Proves at compile time that row i holds the id whose value is i, so kindOf can index the table
// by enum value directly.
constexpr bool rowsInIdOrder() {
    for (size_t index = 0; index < checkKinds.size(); ++index) {
        if (static_cast<size_t>(checkKinds[index].id) != index) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInIdOrder());

const CheckKind& kindOf(CheckId id) {
    // at() bounds-checks, throwing std::out_of_range for an id value past the table.
    return checkKinds.at(static_cast<size_t>(id));
}

// Position in the slot table; findings without a slot come first.
size_t slotOrder(const std::optional<uint8_t>& slot) {
    if (!slot) {
        // 0 puts slot-less findings before every slotted one.
        return 0;
    }
    const auto found =
        std::find_if(pivKeySlots.begin(), pivKeySlots.end(),
                     [&](const PivKeySlot& entry) { return entry.keyReference == *slot; });
    // The first table slot gives 1. A slot missing from the table leaves `found` at the end and
    // sorts after all known slots.
    return 1 + static_cast<size_t>(found - pivKeySlots.begin());
}

size_t countOf(const KeyCheckResult& result, CheckSeverity severity) {
    return static_cast<size_t>(std::count_if(
        result.findings.begin(), result.findings.end(),
        [&](const CheckFinding& finding) { return severityOf(finding.id) == severity; }));
}

std::string counted(size_t count, const std::string& singular) {
    // For example, 1 and "problem" give "1 problem", and 0 and "warning" give "0 warnings".
    return std::to_string(count) + " " + singular + (count == 1 ? "" : "s");
}

std::string findingLine(const CheckFinding& finding) {
    std::string line = severityOf(finding.id) == problem ? "Problem: " : "Warning: ";
    line += finding.message;
    // The fix is appended only when there is one to run.
    if (!finding.fix.empty()) {
        line += ". Fix: " + finding.fix;
    }
    return line + "\n";
}

} // namespace

CheckSeverity severityOf(CheckId id) {
    return kindOf(id).severity;
}

const char* nameOf(CheckId id) {
    return kindOf(id).name;
}

const char* appletOf(CheckId id) {
    return kindOf(id).applet;
}

void sortFindings(std::vector<CheckFinding>& findings) {
    // CheckId runs through the problems, then the warnings.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding& left, const CheckFinding& right) {
                         // Ordering by id first puts every problem before every warning, because
                         // the enum lists problems first. The slot order breaks ties, and
                         // stable_sort keeps insertion order for findings with equal id and slot.
                         return std::tuple(left.id, slotOrder(left.slot)) <
                                std::tuple(right.id, slotOrder(right.slot));
                     });
}

int32_t checkExitCode(const KeyCheckResult& result) {
    // Any problem gives 2 whatever the warnings.
    if (countOf(result, problem) > 0) {
        return 2;
    }
    return countOf(result, warning) > 0 ? 1 : 0;
}

std::string resultText(const KeyCheckResult& result) {
    std::string text;
    for (const CheckFinding& finding : result.findings) {
        text += findingLine(finding);
    }
    for (const std::string& note : result.notes) {
        text += "Note: " + note + "\n";
    }
    // Notes are still printed before this line, and the count summary appears only when there are
    // findings.
    if (result.findings.empty()) {
        return text + "No problems found\n";
    }
    return text + counted(countOf(result, problem), "problem") + ", " +
           counted(countOf(result, warning), "warning") + "\n";
}

JsonDocument resultJson(const KeyCheckResult& result) {
    JsonDocument findings = JsonDocument::array();
    for (const CheckFinding& finding : result.findings) {
        findings.push_back(
            {{"severity", severityOf(finding.id) == problem ? "problem" : "warning"},
             {"id", nameOf(finding.id)},
             {"applet", appletOf(finding.id)},
             {"slot", finding.slot ? JsonDocument(byteToHex(*finding.slot)) : JsonDocument()},
             {"message", finding.message},
             {"fix", jsonTextOrNull(finding.fix)}});
    }
    // The counts are recomputed from the findings, so they always match the array.
    return {{"problems", countOf(result, problem)},
            {"warnings", countOf(result, warning)},
            {"findings", findings},
            {"notes", result.notes}};
}
