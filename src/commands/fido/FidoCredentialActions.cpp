/*
 * Runs the passkey actions and the retry count on the resolved device, and checks the credential
 * ID text as its option is parsed.
 */
#include "commands/fido/FidoCommand.h"
#include "commands/fido/FidoResults.h"
#include "encoding/Hex.h"
#include "fido/FidoCredentials.h"
#include "fido/FidoDevice.h"

#include <iostream>

int32_t FidoCommand::listCredentials() {
    return show(fidoListCredentials(fidoPath, pin));
}

int32_t FidoCommand::deleteCredential() {
    // The ID is decoded again here; the check has already refused any text that does not decode to
    // at least one byte.
    fidoDeleteCredential(fidoPath, pin, hexToBytes(credentialIdHex));
    std::cout << "Successfully deleted credential" << std::endl;
    return 0;
}

int32_t FidoCommand::showPinRetries() {
    return show(FidoPinRetriesResult{fidoGetRetryCount(fidoPath)});
}

// Hex text of any case that decodes to at least one byte.
void FidoCommand::checkCredentialId(CLI::Option& option) {
    // An empty message accepts the text, and an empty decoding and any runtime_error from
    // hexToBytes both get the one refusal.
    option.check(CLI::Validator(
        [](std::string& text) -> std::string {
            try {
                if (!hexToBytes(text).empty()) {
                    return "";
                }
            } catch (const std::runtime_error&) {
            }
            return "The credential ID must be given as hex digits, two for each byte";
        },
        ""));
}
