/*
 * Declares the fido command's action table and registers it with the command-line parser. Each row
 * names an action, its help, the member its value goes into, the options it needs, its extra
 * checks and the method it runs. The constructor adds the rows in two slices around -p,--pin, so
 * the help lists --info, then --pin, then the other actions, then --fido-path.
 */
#include "app/SecretEntry.h"
#include "app/ValueKind.h"
#include "commands/fido/FidoCommand.h"

// The actions in the order of the help; the plain options sit between them as the
// constructor registers them.
const std::vector<Action<FidoCommand>> FidoCommand::actions{
    {.names = "--info",
     .help = "Print information about the connected FIDO device",
     .run = &FidoCommand::printInfo,
     .printsJson = true},
    {.names = "--set-pin",
     .help = "Set the PIN. This only works when no PIN is set",
     .value = &FidoCommand::newPin,
     .checks = &FidoCommand::readNewPinOnDash,
     .run = &FidoCommand::setPin},
    {.names = "--change-pin",
     .help = "Change authentication PIN",
     .value = &FidoCommand::newPin,
     .needs = {"--pin"},
     .checks = &FidoCommand::readNewPinOnDash,
     .run = &FidoCommand::changePin},
    {.names = "--reset",
     .help = "Reset the device. This will erase all credentials and the PIN",
     .run = &FidoCommand::reset},
    {.names = "--list-credentials",
     .help = "List the discoverable credentials (passkeys) on the device with their relying "
             "parties",
     .needs = {"--pin"},
     .run = &FidoCommand::listCredentials,
     .printsJson = true},
    {.names = "--delete-credential",
     .help = "Delete the discoverable credential with this credential ID (hex), as listed by "
             "--list-credentials",
     .value = &FidoCommand::credentialIdHex,
     .needs = {"--pin"},
     .checks = &FidoCommand::checkCredentialId,
     .run = &FidoCommand::deleteCredential},
    {.names = "--pin-retries",
     .help = "Print the number of PIN retries left",
     .run = &FidoCommand::showPinRetries,
     .printsJson = true},
    {.names = "--settings",
     .help = "Print the PIN policy and configuration of the device",
     .run = &FidoCommand::showSettings,
     .printsJson = true},
    {.names = "--set-min-pin-length",
     .help = "Set the minimum PIN length (4 to 63). The minimum cannot be lowered again except "
             "by a reset",
     .value = &FidoCommand::minPinLengthText,
     .needs = {"--pin"},
     .checks = &FidoCommand::checkMinPinLength,
     .run = &FidoCommand::setMinPinLength},
    {.names = "--force-pin-change",
     .help = "Require the PIN to be changed before it can be used again",
     .needs = {"--pin"},
     .run = &FidoCommand::forcePinChange},
    {.names = "--toggle-always-uv",
     .help = "Turn on or off that every operation requires user verification",
     .needs = {"--pin"},
     .run = &FidoCommand::toggleAlwaysUv},
};

FidoCommand::FidoCommand(CLI::App& root) : Command(root, "fido", "FIDO2 management operations") {
    // Only pin and newPin are listed as secrets; the credential ID and the minimum length text are
    // not.
    holdsSecrets({&pin, &newPin});
    // Adds the rows up to and including --info, so that --pin follows it in the help.
    addActionsThrough(actions, "--info");
    // A PIN given as "-" is read with the plain PIN prompt, while the new PIN of --set-pin and
    // --change-pin uses the new-secret prompt of readNewPinOnDash.
    app->add_option("-p,--pin", pin, "PIN to authenticate an operation")
        ->transform(readSecretOnDash(secretPrompt("PIN")));
    addActionsThrough(actions, "--toggle-always-uv");
    // Kept as a member because resolveDevice counts it to tell a given path from none.
    fidoPathOption = app->add_option(
        "-f,--fido-path", fidoPath,
        "Path of the FIDO device obtained by the \"list\" command which will be selected for "
        "executing an operation. If not provided, the default path is of the first detected "
        "Quenlix Key.");
    fidoPathOption->check(namesValue(valueKind::fidoPath));
    app->footer(secretEntryHelp);
}

void FidoCommand::readNewPinOnDash(CLI::Option& option) {
    // Both PIN-setting rows run this on the option that writes newPin.
    option.transform(readSecretOnDash(newSecretPrompt("PIN")));
}
