#pragma once

#include "app/Command.h"

#include <cstdint>
#include <optional>
#include <string>

struct KeyCheckResult;

// "check": reads the PIV, TOTP and FIDO2 functions of one key without changing anything and
// reports default credentials, spent retries and certificates that expired or do not fit
// their keys. Exit code 0 when all is well, 1 for warnings only, 2 for a problem.
class CheckCommand : public Command {
public:
    explicit CheckCommand(CLI::App& root);

    int32_t execute() override;

private:
    // The smart-card reader to check: the named one, the one with the serial number, or the
    // first that holds a key. Empty when none was asked for and none holds a key; nothing when
    // the one asked for is not there (reported).
    std::optional<std::string> resolveCheckedReader();
    // The FIDO device to check, likewise.
    std::optional<std::string> resolveCheckedFidoPath();

    void checkSmartCard(const std::string& reader, KeyCheckResult& result) const;
    void checkFidoDevice(const std::string& path, KeyCheckResult& result) const;

    std::string readerName;
    std::string wantedSerial;
    std::string fidoPath;
    // How many days before its end a certificate is reported as expiring.
    int32_t days = 30;
    CLI::Option* fidoPathOption = nullptr;
};
