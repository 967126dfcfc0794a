/*
 * Runs the fido command: execute lets exactly one chosen action through, resolves the device into
 * fidoPath and productName, then calls that action, and every action reads fidoPath from there.
 * Any FidoError an action throws comes back to execute, which hands it to reportFidoError together
 * with a way to read the remaining PIN retries. printInfo shows its result while the values are
 * still being read, with one update per value.
 */
#include "commands/fido/FidoCommand.h"

#include "app/FidoFailure.h"
#include "app/Output.h"
#include "app/SecretEntry.h"
#include "commands/fido/FidoResults.h"
#include "fido/FidoDevice.h"
#include "fido/FidoDeviceList.h"
#include "fido/FidoError.h"
#include "fido/FidoFacts.h"

#include <fido.h>
#include <iostream>
#include <optional>
#include <stdexcept>

// Handed to reportFidoError as a lambda, not as a value, so the device is asked for its retries
// only if that call runs it.
std::optional<int32_t> FidoCommand::remainingPinRetries() const {
    try {
        return fidoGetRetryCount(fidoPath);
    } catch (const std::runtime_error&) {
        // The device went away after the failed operation.
        return std::nullopt;
    }
}

int32_t FidoCommand::execute() {
    try {
        const std::optional<size_t> action = requireOneAction();
        // No device is touched while the command line names no single action.
        if (!action || !resolveDevice()) {
            return -1;
        }
        return runAction(*action);
    } catch (const FidoError& error) {
        return reportFidoError(error, [this] { return remainingPinRetries(); });
    }
}

bool FidoCommand::resolveDevice() {
    FidoDeviceList devices;
    std::optional<FidoDeviceEntry> device;
    // When -f is not given, the first key found is taken and its path is written to fidoPath, so
    // every later call uses that same device.
    if (fidoPathOption->count() == 0) {
        device = findFirstKey(devices);
        if (!device) {
            reportFailure("Could not find any Quenlix Key. Plug in your key or try again with "
                          "administrator rights");
            return false;
        }
        fidoPath = device->path();
    } else {
        // A given path must appear in the enumeration, so an unknown one fails here rather than
        // inside an action.
        device = findByPath(devices, fidoPath);
        if (!device) {
            reportFailure("Could not find any FIDO device with the path " + fidoPath +
                          ". Plug in your key or try again with administrator rights");
            return false;
        }
    }
    productName = device->productString();
    return true;
}

int32_t FidoCommand::printInfo() {
    // Fails before any output when the device cannot be opened.
    fidoHasPin(fidoPath);
    FidoInfoResult info{.product = productName, .path = fidoPath};
    // The first update has only the product and the path to show.
    ResultOutput<FidoInfoResult> output = showAsBuilt(info);
    output.update();
    // Each value is read whole before its line is written.
    info.version = fidoGetVersion(fidoPath);
    output.update();
    info.aaguid = formatAaguid(fidoGetAaguid(fidoPath));
    output.update();
    info.protocols = fidoGetProtocols(fidoPath);
    return output.finish();
}

int32_t FidoCommand::setPin() {
    if (fidoHasPin(fidoPath)) {
        return reportFailure("PIN is already set");
    }
    fidoSetPin(fidoPath, newPin);
    std::cout << "Successfully set PIN" << std::endl;
    return 0;
}

int32_t FidoCommand::changePin() {
    if (!fidoHasPin(fidoPath)) {
        return reportFailure("No PIN is set");
    }
    fidoChangePin(fidoPath, pin, newPin);
    std::cout << "Successfully changed PIN" << std::endl;
    return 0;
}

int32_t FidoCommand::reset() {
    std::cout << "Please touch your key to reset" << std::endl;
    try {
        fidoReset(fidoPath);
    } catch (const FidoError& error) {
        // Only a denied operation gets its own message; any other FidoError goes on to the handler
        // in execute.
        if (error.code == FIDO_ERR_OPERATION_DENIED) {
            return reportFailure("Reset failed. The key was not touched in time");
        }
        throw;
    }
    std::cout << "Successfully reset device" << std::endl;
    return 0;
}
