/*
 * Turns each fido result into terminal text and into a JSON document. The text escapes every value
 * through printableText, while the JSON takes the values as they are. Missing values are handled
 * differently in the two: the text stops or prints a word such as "unknown", while the JSON of
 * --info gives empty strings and an empty list and the settings go through jsonOptional.
 */
#include "commands/fido/FidoResults.h"

#include "app/JoinStrings.h"
#include "app/JsonValues.h"
#include "app/PrintableText.h"
#include "encoding/Hex.h"

namespace {

// A name from the key, with what it may add in parentheses; both escaped for the terminal.
std::string nameWithDetail(const std::string& name, const std::string& detail) {
    // For example, ("example.com", "Example") gives "example.com (Example)"; an empty detail
    // leaves only the name, with no parentheses.
    return printableText(name) + (detail.empty() ? "" : " (" + printableText(detail) + ")");
}

JsonDocument credentialJson(const FidoCredential& credential) {
    // The user names go through jsonTextOrNull, and both IDs are written as hex.
    return {{"user_name", jsonTextOrNull(credential.userName)},
            {"user_display_name", jsonTextOrNull(credential.displayName)},
            {"user_id", jsonHex(credential.userId)},
            {"credential_id", jsonHex(credential.credentialId)}};
}

JsonDocument relyingPartyJson(const FidoRelyingParty& party) {
    JsonDocument credentials = JsonDocument::array();
    for (const FidoCredential& credential : party.credentials) {
        credentials.push_back(credentialJson(credential));
    }
    // The relying party ID goes in as it is; only its name goes through jsonTextOrNull.
    return {{"id", party.id},
            {"name", jsonTextOrNull(party.name)},
            {"credentials", std::move(credentials)}};
}

} // namespace

std::string resultText(const FidoInfoResult& result) {
    // Every value comes from the device or names it: escaped for the terminal.
    std::string text = "Product name:\t\t" + printableText(result.product) + "\n";
    text += "FIDO device path:\t" + printableText(result.path) + "\n";
    // Values are checked in the order printInfo fills them, so an update between reads prints only
    // the lines known so far: with just the version read, three lines.
    if (!result.version) {
        return text;
    }
    text += "Device version:\t\t" + printableText(*result.version) + "\n";
    if (!result.aaguid) {
        return text;
    }
    text += "AAGuid:\t\t\t" + printableText(*result.aaguid) + "\n";
    // The protocols are set last, right before finish, and are joined with ", " before they are
    // escaped.
    if (result.protocols) {
        text +=
            "Supported protocols:\t" + printableText(joinStrings(*result.protocols, ", ")) + "\n";
    }
    return text;
}

JsonDocument resultJson(const FidoInfoResult& result) {
    // Every key is always present; a value not read yet becomes "" or [] rather than null.
    return {{"product", result.product},
            {"path", result.path},
            {"version", result.version.value_or("")},
            {"aaguid", result.aaguid.value_or("")},
            {"protocols", result.protocols.value_or(std::vector<std::string>{})}};
}

std::string resultText(const FidoPinRetriesResult& result) {
    return "PIN retries:\t" + std::to_string(result.retries) + "\n";
}

JsonDocument resultJson(const FidoPinRetriesResult& result) {
    return {{"pin_retries", result.retries}};
}

std::string resultText(const FidoSettingsResult& result) {
    const FidoSettings& settings = result.settings;
    const auto yesNo = [](bool value) { return std::string(value ? "yes" : "no"); };
    const auto supported = [](bool value) {
        return std::string(value ? "supported" : "not supported");
    };
    std::string text = "Minimum PIN length:\t" + std::to_string(settings.minPinLength) + "\n";
    text += "Force PIN change:\t" + yesNo(settings.forcePinChange) + "\n";
    // A missing alwaysUv reads as "not supported", and a present one as yes or no.
    text += "Always require user verification:\t" +
            (settings.alwaysUv ? yesNo(*settings.alwaysUv) : supported(false)) + "\n";
    text += "Enterprise attestation:\t" +
            (settings.enterpriseAttestation
                 ? std::string(*settings.enterpriseAttestation ? "enabled" : "disabled")
                 : supported(false)) +
            "\n";
    // A missing count is printed as "unknown", not as zero.
    text += "Discoverable credentials left:\t" +
            (settings.remainingDiscoverableCredentials
                 ? std::to_string(*settings.remainingDiscoverableCredentials)
                 : std::string("unknown")) +
            "\n";
    text += "Authenticator configuration:\t" + supported(settings.configSupported) + "\n";
    return text;
}

JsonDocument resultJson(const FidoSettingsResult& result) {
    const FidoSettings& settings = result.settings;
    return {{"min_pin_length", settings.minPinLength},
            {"force_pin_change", settings.forcePinChange},
            {"always_uv", jsonOptional(settings.alwaysUv)},
            {"enterprise_attestation", jsonOptional(settings.enterpriseAttestation)},
            {"remaining_discoverable_credentials",
             jsonOptional(settings.remainingDiscoverableCredentials)},
            {"config_supported", settings.configSupported}};
}

std::string resultText(const FidoCredentialListing& result) {
    // The total is existing plus remaining: 3 stored and 22 free print "3 / 25".
    std::string text = "Discoverable credentials:\t" + std::to_string(result.existing) + " / " +
                       std::to_string(result.existing + result.remaining) + "\n";
    for (const FidoRelyingParty& party : result.relyingParties) {
        // Each relying party line is followed by its credentials, each indented by one tab.
        text += "Relying party: " + nameWithDetail(party.id, party.name) + "\n";
        for (const FidoCredential& credential : party.credentials) {
            text +=
                "\tUser:\t\t" + nameWithDetail(credential.userName, credential.displayName) + "\n";
            text += "\tUser ID:\t" + hexText(credential.userId) + "\n";
            text += "\tCredential ID:\t" + hexText(credential.credentialId) + "\n";
        }
    }
    return text;
}

JsonDocument resultJson(const FidoCredentialListing& result) {
    JsonDocument parties = JsonDocument::array();
    for (const FidoRelyingParty& party : result.relyingParties) {
        parties.push_back(relyingPartyJson(party));
    }
    // Unlike the text, the JSON gives existing and remaining separately rather than their sum.
    return {{"existing", result.existing},
            {"remaining", result.remaining},
            {"relying_parties", std::move(parties)}};
}
