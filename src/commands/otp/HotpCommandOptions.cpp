/*
 * Declares the hotp action table and registers it with the command-line parser, placing the plain
 * options between its rows: --info, the PIN format and --pin, --change-pin, the credential
 * options, the remaining actions, and then the reader option. The credential can come from --key,
 * --counter and --otp-length or from an otpauth URI, whose parts uriParts checks like those
 * options and stores into the same members. Transforms added later run first, so "-" is read
 * before any format is applied.
 */
#include "app/SecretEntry.h"
#include "app/SecretFormats.h"
#include "commands/PinLengthCheck.h"
#include "commands/ReaderOption.h"
#include "commands/otp/HotpCommand.h"
#include "commands/otp/OtpOptionChecks.h"
#include "commands/otp/OtpUriOption.h"
#include "device/otp/Hotp.h"

#include <string>

// The actions in the order of the help; the plain options sit between them as the
// constructor registers them.
const std::vector<Action<HotpCommand>> HotpCommand::actions{
    {.names = "--info",
     .help = "Print information about the connected smartcard reader",
     .run = &HotpCommand::showInfo,
     .printsJson = true},
    {.names = "--change-pin",
     .help = "Change authentication PIN to new PIN. The PIN must be 4 to 8 bytes in length, in "
             "the format specified by the --pin-format option",
     .value = &HotpCommand::newPin,
     .needs = {"--pin"},
     .checks = &HotpCommand::checkPin,
     .run = &HotpCommand::changePin},
    {.names = "--configure",
     .help = "Configure the key, counter and otp length for HOTP",
     .needs = {"--pin", "--key", "--counter"},
     .run = &HotpCommand::configure},
    {.names = "--reset",
     .help = "Restore the default key and default counter that was programmed during device "
             "manufacturing",
     .needs = {"--pin"},
     .run = &HotpCommand::restoreFactory},
    {.names = "--gen-hotp",
     .help = "Generate HOTP code",
     .run = &HotpCommand::generateCode,
     .printsJson = true},
};

HotpCommand::HotpCommand(CLI::App& root)
    : AppletCommand(root, "hotp", "HOTP management operations") {
    // The key and the URI are secrets as well as both PINs, since the URI carries the key.
    holdsSecrets({&pin, &newPin, &key, &uri});
    addActionsThrough(actions, "--info");
    // The PIN format reaches both options that take a PIN, so the new PIN is read in the same
    // format as the current one.
    addPinFormatOption(*app, pinFormat, {"--pin", "--change-pin"});
    checkPin(*app->add_option("-p,--pin", pin,
                              "PIN to authenticate an operation. The PIN must be 4 to 8 bytes in "
                              "length, in the format specified by the --pin-format option"));
    addActionsThrough(actions, "--change-pin");
    addCredentialOptions();
    addActionsThrough(actions, "--gen-hotp");
    addReaderOption(*app, readerName, wantedSerial, appletReaderHelp);
    app->footer(secretEntryHelp);
}

void HotpCommand::addCredentialOptions() {
    // On --key, "-" is read first, then the key format is applied, and only then is the length
    // checked.
    addKeyFormatOption(*app, keyFormat);
    app->add_option("--key", key,
                    "Set a key for HOTP. The key must be a hex encoded string and the length is "
                    "between 16 and 64")
        ->transform(applyKeyFormat(keyFormat))
        ->transform(readSecretOnDash(secretPrompt("HOTP key")))
        ->check(keyLengthCheck(hotpMinimumKeyLength, hotpMaximumKeyLength));
    // The lambda routes the URI's parts to uriParts, which writes key, otpLength and counter.
    addUriOption(*app, uri,
                 "An otpauth://hotp/ URI (the text of an enrolment QR code) that gives the key, "
                 "counter and OTP length of --configure in place of those options",
                 "hotp", "--configure", {"--key", "--counter"},
                 [this](const OtpAuthUri& parts) { return uriParts(parts); });
    app->add_option("--counter", counter, "Set the counter for HOTP")
        ->transform(counterAsDecimal());
    // capture_default_str puts the default length of 6 into the help.
    app->add_option("--otp-length", otpLength, "Set the length of the generated one time passwords")
        ->check(hotpCodeLengthCheck())
        ->capture_default_str();
}

// "-" is read first, then the PIN format applies, so that the length is counted in bytes.
void HotpCommand::checkPin(CLI::Option& option) {
    // Only --pin gets the plain prompt; the other caller, --change-pin, asks for a new PIN.
    const SecretPrompt prompt =
        option.get_name() == "--pin" ? secretPrompt("PIN") : newSecretPrompt("PIN");
    option.transform(applyPinFormat(pinFormat))
        ->transform(readSecretOnDash(prompt))
        ->check(pinLengthCheck(hotpMinimumPinLength, hotpMaximumPinLength));
}

// The URI's parts with the checks of the options they stand for. The applet computes SHA1
// codes only; the label names nothing the applet keeps.
std::vector<UriPart> HotpCommand::uriParts(const OtpAuthUri& parts) {
    // parse gives the algorithm as its index among SHA1, SHA256 and SHA512, so SHA1 arrives as "0"
    // and SHA256 as "1", which sha1Only refuses.
    const auto algorithm = parts.algorithm ? std::optional(std::to_string(*parts.algorithm))
                                           : std::optional<std::string>();
    const CLI::Validator sha1Only(
        [](std::string& code) -> std::string {
            return code == "0" ? "" : "The HOTP applet computes SHA1 codes only";
        },
        "");
    // Each part names its URI parameter, the option it stands for, its value, a check and where it
    // is stored; the algorithm is checked but stored nowhere.
    return {
        {"secret", "--key", parts.keyHex, true,
         asCheck(keyLengthCheck(hotpMinimumKeyLength, hotpMaximumKeyLength)),
         [this](const std::string& text) { key = text; }},
        {"algorithm", "", algorithm, false, asCheck(sha1Only), [](const std::string&) {}},
        {"digits", "--otp-length", parts.digits, false,
         refusedWith(hotpCodeLengthCheck(), "the OTP length must be " +
                                                std::to_string(hotpShortCodeLength) + " or " +
                                                std::to_string(hotpLongCodeLength)),
         storeNumber(otpLength)},
        {"counter", "--counter", parts.counter, true, counterAsDecimal(), storeNumber(counter)},
    };
}
