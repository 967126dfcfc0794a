/*
 * Renders what "info" has read so far, as terminal text or as a JSON object.
 */
#include "commands/InfoResult.h"

#include "app/JsonValues.h"
#include "app/PrintableText.h"

// The card's texts are escaped for the terminal.
std::string resultText(const KeyIdentityResult& result) {
    std::string text;
    // Each line needs all the lines before it, so rendering stops at the first value not yet read;
    // with a name and a version but no date, the result is two lines.
    if (!result.name) {
        return text;
    }
    text += "Name:\t\t" + printableText(*result.name) + "\n";
    if (!result.version) {
        return text;
    }
    text += "Version:\t" + printableText(*result.version) + "\n";
    if (!result.date) {
        return text;
    }
    text += "Date:\t\t" + printableText(*result.date) + "\n";
    if (result.serialNumber) {
        text += "Serial Number:\t" + std::to_string(*result.serialNumber) + "\n";
    }
    return text;
}

JsonDocument resultJson(const KeyIdentityResult& result) {
    // Texts that were not read become empty strings, while the serial number goes through
    // jsonOptional.
    return {{"name", result.name.value_or("")},
            {"version", result.version.value_or("")},
            {"date", result.date.value_or("")},
            {"serial", jsonOptional(result.serialNumber)}};
}
