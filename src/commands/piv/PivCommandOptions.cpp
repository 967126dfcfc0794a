/*
 * Builds the piv subcommand's command line. The actions table pairs each action flag with the
 * field its value fills, the options it needs, its extra checks, the method that runs it, and
 * whether it can print JSON. The constructor registers those rows in stretches and adds the plain
 * options between the stretches, so the help lists each option near the actions that use it.
 * Secret options (PIN, PUK and management keys) all pass through readPivSecret, which reads a "-"
 * value interactively. To do that it looks at --input to see whether standard input is already
 * claimed. The new management key's length check looks up --management-key-algorithm when the
 * check runs.
 */
#include "app/SecretEntry.h"
#include "app/ValueKind.h"
#include "commands/ReaderOption.h"
#include "commands/piv/PivCommand.h"
#include "commands/piv/PivOptionChecks.h"
#include "device/piv/Piv.h"

// The actions in the order of the help; the plain options sit between them as the
// constructor registers them.
const std::vector<Action<PivCommand>> PivCommand::actions{
    {.names = "--info",
     .help = "Print information about the connected smartcard reader",
     .run = &PivCommand::showInfo,
     .printsJson = true},
    {.names = "--reset",
     .help = "Reset all PIV data and restore default settings. A reset can only be performed if "
             "both PIN and PUK are blocked",
     .run = &PivCommand::reset},
    {.names = "--change-pin",
     .help = "Change authentication PIN",
     .value = &PivCommand::newPin,
     .needs = {"--pin"},
     .checks = &PivCommand::checkPin,
     .run = &PivCommand::changePin},
    {.names = "--unblock-pin",
     .help = "Unblock PIN with PUK",
     .value = &PivCommand::newPin,
     .needs = {"--puk"},
     .checks = &PivCommand::checkPin,
     .run = &PivCommand::unblockPin},
    {.names = "--change-puk",
     .help = "Change PUK",
     .value = &PivCommand::newPuk,
     .needs = {"--puk"},
     .checks = &PivCommand::checkPuk,
     .run = &PivCommand::changePuk},
    {.names = "--set-management-key",
     .help = "Set management key. The key must be given as a hex encoded string",
     .value = &PivCommand::newManagementKey,
     .needs = {"--management-key"},
     .checks = &PivCommand::checkManagementKey,
     .run = &PivCommand::setManagementKey},
    {.names = "--configure-retries",
     .help = "Configure PIN and PUK retries and restore default PIN and PUK",
     .needs = {"--management-key", "--pin"},
     .run = &PivCommand::configureRetries},
    {.names = "-l,--list-certificates",
     .help = "List all certificates on the card",
     .run = &PivCommand::listCertificates,
     .printsJson = true},
    {.names = "--list-keys",
     .help = "List the management key's algorithm and the key in each slot: its algorithm, "
             "origin, PIN and touch policy, and whether the slot's certificate belongs to it",
     .run = &PivCommand::listKeys,
     .printsJson = true},
    {.names = "--generate-key-pair",
     .help = "Generate a new key pair and print public key to output file or stdout",
     .value = &PivCommand::slot,
     .needs = {"--management-key"},
     .checks = &PivCommand::checkSlot,
     .run = &PivCommand::generateKeyPair},
    {.names = "--request-certificate",
     .help = "Create a certificate signing request including public key from input file and "
             "print to output file or stdout",
     .value = &PivCommand::slot,
     .needs = {"--pin", "--input"},
     .checks = &PivCommand::checkSlot,
     .run = &PivCommand::requestCertificate},
    {.names = "--generate-certificate",
     .help = "Create a self-signed certificate including public key from input file, signed by "
             "the key in the specified slot, and print to output file or stdout",
     .value = &PivCommand::slot,
     .needs = {"--pin", "--input"},
     .checks = &PivCommand::checkSlot,
     .run = &PivCommand::generateCertificate},
    {.names = "--import-key",
     .help = "Import a private key in the specified slot",
     .value = &PivCommand::slot,
     .needs = {"--management-key", "--input"},
     .checks = &PivCommand::checkSlot,
     .run = &PivCommand::importKey},
    {.names = "--import-certificate",
     .help = "Import a certificate in the specified slot",
     .value = &PivCommand::slot,
     .needs = {"--management-key", "--input"},
     .checks = &PivCommand::checkSlot,
     .run = &PivCommand::importCertificate},
    {.names = "--read-certificate",
     .help = "Read certificate in the specified slot and print to output file or stdout",
     .value = &PivCommand::slot,
     .checks = &PivCommand::checkSlot,
     .run = &PivCommand::readCertificate,
     .printsJson = true,
     .jsonRefusedWith = "--output"},
    {.names = "-d,--delete-certificate",
     .help = "Delete a certificate in the specified slot",
     .value = &PivCommand::slot,
     .needs = {"--management-key"},
     .checks = &PivCommand::checkSlot,
     .run = &PivCommand::deleteCertificate},
    {.names = "--set-ccc",
     .help = "Set card capability container as specified in NIST Government Smart Card "
             "Interoperability Specification version 2.1",
     .needs = {"--management-key"},
     .run = &PivCommand::setCcc},
    {.names = "--set-chuid",
     .help = "Set card holder unique identifier as specified in NIST SP 800-73-4 and TIG SCEPACS "
             "version 2.3",
     .needs = {"--management-key"},
     .run = &PivCommand::setChuid},
};

PivCommand::PivCommand(CLI::App& root) : AppletCommand(root, "piv", "PIV management operations") {
    // All six credential fields are passed to holdsSecrets, including the new values the change
    // actions write.
    holdsSecrets({&pin, &newPin, &puk, &newPuk, &managementKey, &newManagementKey});
    app->footer(secretEntryHelp);
    // Each call registers the next rows of the table through the named action. So the credential
    // options follow --info, the key algorithm and retry counts follow --set-management-key, the
    // algorithm and policies follow --list-keys, and the request options follow
    // --generate-key-pair.
    addActionsThrough(actions, "--info");
    addCredentialOptions();
    addActionsThrough(actions, "--set-management-key");
    addManagementKeyAlgorithmOption();
    addRetryOptions();
    addActionsThrough(actions, "--list-keys");
    addAlgorithmOption();
    addActionsThrough(actions, "--generate-key-pair");
    addRequestOptions();
    addActionsThrough(actions, "--import-certificate");
    // --output sits between --import-certificate and --read-certificate in the help. It must name
    // a file and pass outputPathCheck.
    app->add_option("--output", outputPath, "Path of output file")
        ->check(outputPathCheck())
        ->check(namesValue(valueKind::file));
    addActionsThrough(actions, "--set-chuid");
    // The reader option is added after every action, so it comes last in the help.
    addReaderOption(*app, readerName, wantedSerial, appletReaderHelp);
}

void PivCommand::addCredentialOptions() {
    // The value passes through readPivSecret, so "-" asks for it, and through pivPinCheck; --puk
    // and --management-key follow the same pattern with their own prompt and check.
    app->add_option("-p,--pin", pin, "PIN to authenticate an operation")
        ->transform(readPivSecret(secretPrompt("PIN")))
        ->check(pivPinCheck());
    app->add_option("--puk", puk, "PUK to authenticate an operation")
        ->transform(readPivSecret(secretPrompt("PUK")))
        ->check(pivPukCheck());
    app->add_option("-k,--management-key", managementKey,
                    "Management key to authenticate an admin operation")
        ->transform(readPivSecret(secretPrompt("Management key")))
        ->check(managementKeyCheck());
}

// A secret read from standard input, which --input may want too.
CLI::Validator PivCommand::readPivSecret(SecretPrompt prompt) {
    // Tells readSecretOnDash which option also wants standard input. It returns "--input" when the
    // first --input value names standard input, and an empty name otherwise.
    return readSecretOnDash(std::move(prompt), [this]() -> std::string {
        const CLI::Option* input = app->get_option("--input");
        const bool readsStandardInput =
            !input->results().empty() && namesStandardInput(input->results().front());
        return readsStandardInput ? "--input" : "";
    });
}

void PivCommand::addManagementKeyAlgorithmOption() {
    // The field's default is pivTripleDes. default_str only sets the help text "TDES", and
    // setManagementKey sends an algorithm only when the option was given.
    app->add_option("--management-key-algorithm", managementKeyAlgorithm,
                    "Algorithm of the new management key set with --set-management-key")
        ->transform(managementKeyAlgorithmTransform())
        ->type_name("ENUM")
        ->default_str("TDES");
}

void PivCommand::addRetryOptions() {
    // The default counts 5 and 3 from the header are shown in the help through
    // capture_default_str.
    app->add_option("--pin-retries", pinRetries, "Number of retries before the PIN is blocked")
        ->transform(retryCountAsDecimal())
        ->capture_default_str();
    app->add_option("--puk-retries", pukRetries, "Number of retries before the PUK is blocked")
        ->transform(retryCountAsDecimal())
        ->capture_default_str();
}

void PivCommand::addAlgorithmOption() {
    // The transformer turns an algorithm name into its identifier; "RSA2048" in the help matches
    // defaultAlgorithm.
    app->add_option("--algorithm", algorithm, "Algorithm used in key pair generation")
        ->transform(CLI::CheckedTransformer(pivAlgorithmNames())
                        .description("value in {RSA1024,RSA2048,ECCP256,ECCP384}"))
        ->type_name("ENUM")
        ->default_str("RSA2048");
    // Policy names are turned into the values sent with a generated or imported key. The defaults
    // come from PivKeyPolicies.
    app->add_option("--pin-policy", pinPolicy,
                    "PIN policy of a generated or imported key: default, never, once or always")
        ->transform(policyNames(pivPinPolicyNames))
        ->type_name("ENUM");
    app->add_option("--touch-policy", touchPolicy,
                    "Touch policy of a generated or imported key: default, never, always or "
                    "cached")
        ->transform(policyNames(pivTouchPolicyNames))
        ->type_name("ENUM");
}

void PivCommand::addRequestOptions() {
    // --input is registered with the request options but is also used by the key and certificate
    // imports, and readPivSecret inspects it.
    app->add_option("--input", inputPath, "Path of input file")->check(namesValue(valueKind::file));
    app->add_option("--common-name", commonName,
                    "Common name to use in a certificate signing request");
    app->add_option("--country", country, "Country to use in a certificate signing request")
        ->check(countryCheck());
    app->add_option("--organization-name", organizationName,
                    "Organization name to use in a certificate signing request");
    app->add_option("--organization-unit", organizationUnit,
                    "Organization unit to use in a certificate signing request");
    // allow_extra_args(false) makes each --subject-alt-name take exactly one value, so several
    // names need the flag repeated. subjectAltNameCheck accepts only the four listed prefixes.
    app->add_option("--subject-alt-name", subjectAltNames,
                    "Subject alternative name to use in a certificate signing request or "
                    "certificate: DNS:name, email:address, URI:uri or IP:address. May be given "
                    "more than once")
        ->check(subjectAltNameCheck())
        ->type_name("NAME")
        ->allow_extra_args(false);
    // The range comes from the device table's minimum and maximum; the default of 365 days is
    // shown in the help.
    app->add_option("--valid-days", validDays,
                    "Number of days a generated certificate is valid, from now")
        ->check(CLI::Range(static_cast<int32_t>(pivMinimumValidDays),
                           static_cast<int32_t>(pivMaximumValidDays)))
        ->capture_default_str();
}

// The checks of the new PIN, PUK and management key; "-" reads them.
void PivCommand::checkPin(CLI::Option& option) {
    // Serves both --change-pin and --unblock-pin, which write newPin, with a prompt for the new
    // PIN.
    option.transform(readPivSecret(newSecretPrompt("PIN")))->check(pivPinCheck());
}

void PivCommand::checkPuk(CLI::Option& option) {
    option.transform(readPivSecret(newSecretPrompt("PUK")))->check(pivPukCheck());
}

// The new key's length is the one of its --management-key-algorithm.
void PivCommand::checkManagementKey(CLI::Option& option) {
    // The check is given a lambda rather than a value, so the algorithm is looked up when the
    // check runs. An empty string stands for no --management-key-algorithm given.
    option.transform(readPivSecret(newSecretPrompt("management key")))
        ->check(newManagementKeyCheck([this] {
            const CLI::Option* chosen = app->get_option("--management-key-algorithm");
            return chosen->results().empty() ? std::string() : chosen->results().front();
        }));
}

void PivCommand::checkSlot(CLI::Option& option) {
    // With ignore_case the matched name from pivSlotNames replaces the typed one, so a lower-case
    // "9a" is accepted and slotReference parses the table's spelling.
    option.check(CLI::IsMember(pivSlotNames(), CLI::ignore_case).name(valueKind::slot));
}
