/*
 * Renders each OTP result struct in two forms: tab-aligned text for the terminal and a JSON
 * document. In the text forms, names and codes that come from the card pass through printableText;
 * the JSON forms put the raw strings into the document. An empty issuer becomes jsonTextOrNull's
 * value, and optional codes and expiry times go through jsonOptional, so every JSON entry has the
 * same keys whether or not a code was generated.
 */
#include "commands/otp/OtpResults.h"

#include "app/JsonValues.h"
#include "app/PrintableText.h"

std::string resultText(const TotpInfoResult& result) {
    return "Version:\t" + result.version + "\nMax slots:\t" + std::to_string(result.slots) + "\n";
}

JsonDocument resultJson(const TotpInfoResult& result) {
    return {{"version", result.version}, {"slots", result.slots}};
}

std::string resultText(const TotpPinInfoResult& result) {
    // pinSet is printed as the card's number through to_string, while the JSON form turns it into
    // a boolean. A triesLeft of 0 adds the blocked note to the same line.
    return "PIN is set:\t\t" + std::to_string(result.pinSet) + "\nPIN Tries Left/Max:\t" +
           std::to_string(result.triesLeft) + " / " + std::to_string(result.maxTries) +
           (result.triesLeft == 0 ? ", PIN IS BLOCKED" : "") + "\n";
}

JsonDocument resultJson(const TotpPinInfoResult& result) {
    // Any non-zero value the card reports counts as a set PIN.
    return {{"pin_set", result.pinSet != 0},
            {"tries_left", result.triesLeft},
            {"max_tries", result.maxTries}};
}

std::string resultText(const TotpSlotListResult& result) {
    // configured is the number of listed slots and total is the card's maximum, e.g. "Configured /
    // Total TOTP Slots: 3 / 16".
    std::string text = "Configured / Total TOTP Slots: " + std::to_string(result.configured) +
                       " / " + std::to_string(result.total) + "\n";
    for (const TotpSlotEntry& slot : result.slots) {
        text += "SLOT #" + std::to_string(slot.slot) +
                (slot.pinProtected ? ", PIN-PROTECTED" : "") + "\n";
        text += "\tACCOUNT:\t" + printableText(slot.account) + "\n";
        // The issuer line is left out when the slot has no issuer; the JSON form keeps the key
        // instead.
        if (!slot.issuer.empty()) {
            text += "\tISSUER:\t\t" + printableText(slot.issuer) + "\n";
        }
    }
    return text;
}

JsonDocument resultJson(const TotpSlotListResult& result) {
    JsonDocument slots = JsonDocument::array();
    for (const TotpSlotEntry& slot : result.slots) {
        slots.push_back({{"slot", slot.slot},
                         {"account", slot.account},
                         {"issuer", jsonTextOrNull(slot.issuer)},
                         {"pin_protected", slot.pinProtected}});
    }
    return {
        {"configured", result.configured}, {"total", result.total}, {"slots", std::move(slots)}};
}

std::string resultText(const TotpCodeResult& result) {
    return "TOTP code: " + result.code + "\nExpires in: " + std::to_string(result.expiresIn) +
           " seconds\n";
}

JsonDocument resultJson(const TotpCodeResult& result) {
    return {{"slot", result.slot}, {"code", result.code}, {"expires_in", result.expiresIn}};
}

std::string resultText(const TotpCodeListResult& result) {
    // An empty list prints this sentence, while the JSON form gives {"codes": []}.
    if (result.codes.empty()) {
        return "No TOTP slots are configured\n";
    }
    std::string text;
    for (const TotpListedCodeEntry& entry : result.codes) {
        // The name is "issuer: account" when there is an issuer, otherwise the account alone.
        const std::string name = entry.issuer.empty() ? printableText(entry.account)
                                                      : printableText(entry.issuer) + ": " +
                                                            printableText(entry.account);
        // When no code was generated the expiry column stays empty, so each line keeps the same
        // four tab-separated columns.
        const std::string expiresIn = entry.expiresIn ? std::to_string(*entry.expiresIn) : "";
        text += "SLOT #" + std::to_string(entry.slot) + "\t" +
                (entry.code ? printableText(*entry.code) : "PIN-PROTECTED") + "\t" + expiresIn +
                "\t" + name + "\n";
    }
    return text;
}

JsonDocument resultJson(const TotpCodeListResult& result) {
    JsonDocument codes = JsonDocument::array();
    for (const TotpListedCodeEntry& entry : result.codes) {
        codes.push_back({{"slot", entry.slot},
                         {"account", entry.account},
                         {"issuer", jsonTextOrNull(entry.issuer)},
                         {"pin_protected", entry.pinProtected},
                         {"code", jsonOptional(entry.code)},
                         {"expires_in", jsonOptional(entry.expiresIn)}});
    }
    return {{"codes", std::move(codes)}};
}

std::string resultText(const HotpInfoResult& result) {
    // The serial number is printed in decimal.
    return "Version:\t\t" + result.version + "\nSerial Number:\t\t" +
           std::to_string(result.serialNumber) + "\n";
}

JsonDocument resultJson(const HotpInfoResult& result) {
    return {{"version", result.version}, {"serial", result.serialNumber}};
}

std::string resultText(const HotpCodeResult& result) {
    return "HOTP code: " + result.code + "\n";
}

JsonDocument resultJson(const HotpCodeResult& result) {
    return {{"code", result.code}};
}
