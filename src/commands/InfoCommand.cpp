/*
 * Runs "info" on one reader, reading the key's name, version, date and serial number in that
 * order. After each of the first three reads the shown result is updated, so the lines appear as
 * the values arrive.
 */
#include "commands/InfoCommand.h"

#include "app/KeyManagementError.h"
#include "commands/InfoResult.h"
#include "commands/KeyIdentity.h"
#include "commands/ReaderOption.h"
#include "device/transport/QuenlixKeyError.h"

InfoCommand::InfoCommand(CLI::App& root)
    : Command(root, "info", "Print information about your Quenlix Key") {
    addReaderOption(*app, readerName, wantedSerial, infoReaderHelp);
}

int32_t InfoCommand::execute() {
    // A reader that cannot be resolved ends the command with -1 before anything is read.
    if (!resolveReader(readerName, wantedSerial)) {
        return -1;
    }
    // Each value is read whole before its line is written.
    KeyIdentityResult identity;
    ResultOutput<KeyIdentityResult> output = showAsBuilt(identity);
    identity.name = readKeyName(readerName);
    output.update();
    identity.version = readKeyVersion(readerName);
    output.update();
    identity.date = readKeyDate(readerName);
    output.update();
    // The serial number is read last, and finish shows whatever the earlier updates have not shown
    // yet.
    identity.serialNumber = readSerialNumber();
    return output.finish();
}

// A key without a serial number shows none.
std::optional<uint64_t> InfoCommand::readSerialNumber() const {
    try {
        return readKeySerialNumber(readerName);
    } catch (const KeyManagementError& error) {
        // Only a not-found code stands for a missing serial number; any other error is rethrown to
        // the caller.
        if (error.code == QUENLIX_KEY_ERROR_NOT_FOUND) {
            return std::nullopt;
        }
        throw;
    }
}
