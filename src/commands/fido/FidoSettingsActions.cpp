#include "app/Output.h"
#include "commands/fido/FidoCommand.h"
#include "commands/fido/FidoResults.h"
#include "fido/FidoSettings.h"

#include <iostream>
#include <string>

namespace {

// What --set-min-pin-length accepts: a PIN has at least 4 and at most 63 bytes.
constexpr int32_t shortestMinPinLength = 4;
constexpr int32_t longestMinPinLength = 63;

} // namespace

int32_t FidoCommand::showSettings() {
    return show(FidoSettingsResult{fidoGetSettings(fidoPath)});
}

// The configuration actions ask the authenticator whether it takes configuration at all
// before they send any.
bool FidoCommand::requireConfiguration() {
    if (!fidoGetSettings(fidoPath).configSupported) {
        reportFailure("This key does not support authenticator configuration");
        return false;
    }
    return true;
}

int32_t FidoCommand::setMinPinLength() {
    if (!requireConfiguration()) {
        return -1;
    }
    // The option's check let only 4 to 63 through.
    const size_t length = std::stoul(minPinLengthText);
    fidoSetMinPinLength(fidoPath, length, pin);
    std::cout << "Successfully set the minimum PIN length to " << length << std::endl;
    return 0;
}

int32_t FidoCommand::forcePinChange() {
    if (!requireConfiguration()) {
        return -1;
    }
    fidoForcePinChange(fidoPath, pin);
    std::cout << "Successfully required a PIN change" << std::endl;
    return 0;
}

int32_t FidoCommand::toggleAlwaysUv() {
    if (!requireConfiguration()) {
        return -1;
    }
    fidoToggleAlwaysUv(fidoPath, pin);
    // The state that was toggled to, as the authenticator reports it now.
    const bool on = fidoGetSettings(fidoPath).alwaysUv.value_or(false);
    std::cout << "Successfully turned always-UV " << (on ? "on" : "off") << std::endl;
    return 0;
}

void FidoCommand::checkMinPinLength(CLI::Option& option) {
    option.check(CLI::Range(shortestMinPinLength, longestMinPinLength));
}
