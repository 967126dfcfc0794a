/*
 * Wires the "check" subcommand: the constructor registers its options, and execute runs one pass
 * over the key. The smart-card reader and the FIDO path are resolved independently. Each resolver
 * returns an empty string when nothing was asked for and nothing was found, which skips that part
 * with a note. It returns nothing when the one asked for is missing, which aborts with -1. The
 * gathered state goes through the check rules into one KeyCheckResult, which is sorted, shown and
 * mapped to the exit code.
 */
#include "commands/check/CheckCommand.h"

#include "app/KeyManagementError.h"
#include "app/Output.h"
#include "app/PcscHint.h"
#include "app/ValueKind.h"
#include "commands/KeyReaderSearch.h"
#include "commands/ReaderOption.h"
#include "commands/check/KeyCheckReading.h"
#include "commands/check/KeyCheckResult.h"
#include "fido/FidoDeviceList.h"
#include "fido/FidoPinState.h"

#include <ctime>

namespace {

// Bounds of `--days`, from one day up to 3650 days.
constexpr int32_t fewestDays = 1;
constexpr int32_t mostDays = 3650;

} // namespace

CheckCommand::CheckCommand(CLI::App& root)
    : Command(root, "check",
              "Check the key for default credentials, spent retries and certificates that "
              "expired or do not fit their key") {
    addReaderOption(*app, readerName, wantedSerial, appletReaderHelp);
    // The option pointer is kept so that resolveCheckedFidoPath can tell whether the path was
    // given at all, not only whether it is empty.
    fidoPathOption = app->add_option(
        "-f,--fido-path", fidoPath,
        "Path of the FIDO device obtained by the \"list\" command which will be checked. If not "
        "provided, the default path is of the first detected Quenlix Key.");
    fidoPathOption->check(namesValue(valueKind::fidoPath));
    // The warning window defaults to the `days` member (30); capture_default_str puts that default
    // into the help text.
    app->add_option("--days", days, "Warn about a certificate that expires within this many days")
        ->type_name("N")
        ->check(CLI::Range(fewestDays, mostDays))
        ->capture_default_str();
}

int32_t CheckCommand::execute() {
    // The reader is resolved first, so a missing requested reader fails before any FIDO device is
    // enumerated.
    const std::optional<std::string> reader = resolveCheckedReader();
    if (!reader) {
        return -1;
    }
    const std::optional<std::string> path = resolveCheckedFidoPath();
    if (!path) {
        return -1;
    }
    // Only when neither side found anything is the run a failure; one side alone is checked, with
    // a note for the other.
    if (reader->empty() && path->empty()) {
        return reportFailure("Could not connect to any Quenlix Key", pcscHintForMissingKey());
    }
    KeyCheckResult result;
    if (reader->empty()) {
        result.notes.push_back("No smart-card reader holds a Quenlix Key; PIV and TOTP were not "
                               "checked");
    } else {
        checkSmartCard(*reader, result);
    }
    if (path->empty()) {
        result.notes.push_back("No FIDO2 authenticator of a Quenlix Key was found; FIDO2 was not "
                               "checked");
    } else {
        checkFidoDevice(*path, result);
    }
    // Sorting after all checks fixes the report order independently of the order the checks ran.
    sortFindings(result.findings);
    show(result);
    // The run step reports lost output only for a run that succeeded.
    if (!flushStandardOutput()) {
        return reportFailure("Failed to write to standard output");
    }
    // Gives 0, 1 or 2 from the findings; notes alone leave it 0.
    return checkExitCode(result);
}

std::optional<std::string> CheckCommand::resolveCheckedReader() {
    // An explicit reader or serial number goes through resolveReader, which reports its own
    // failures.
    if (!readerName.empty() || !wantedSerial.empty()) {
        if (!resolveReader(readerName, wantedSerial)) {
            return std::nullopt;
        }
        return readerName;
    }
    // With nothing requested, a missing reader is not an error, and a missing PC/SC service is
    // caught so that FIDO can still be checked.
    try {
        return firstKeyReader();
    } catch (const KeyManagementError&) {
        // No PC/SC service to ask: no smart-card function can be reached.
        return std::string();
    }
}

std::optional<std::string> CheckCommand::resolveCheckedFidoPath() {
    FidoDeviceList devices;
    // Without `-f`, the first detected key is taken, or an empty path when there is none.
    if (fidoPathOption->count() == 0) {
        const std::optional<FidoDeviceEntry> key = findFirstKey(devices);
        return key ? key->path() : std::string();
    }
    // A given path must be among the enumerated devices.
    if (!findByPath(devices, fidoPath)) {
        reportFailure("Could not find any FIDO device with the path " + fidoPath +
                      ". Plug in your key or try again with administrator rights");
        return std::nullopt;
    }
    return fidoPath;
}

void CheckCommand::checkSmartCard(const std::string& reader, KeyCheckResult& result) const {
    if (const std::optional<PivCheckState> piv = readPivCheckState(reader)) {
        // The current time is passed in as seconds since 1970, so the rules depend only on their
        // arguments.
        checkPiv(*piv, static_cast<int64_t>(std::time(nullptr)), days, result);
    } else {
        result.notes.push_back("The key has no PIV function; PIV was not checked");
    }
    if (const std::optional<TotpPinState> totp = readTotpPinState(reader)) {
        checkTotp(*totp, result);
    } else {
        result.notes.push_back("The key has no TOTP function; TOTP was not checked");
    }
}

void CheckCommand::checkFidoDevice(const std::string& path, KeyCheckResult& result) const {
    checkFido(fidoReadPinState(path), result);
}
