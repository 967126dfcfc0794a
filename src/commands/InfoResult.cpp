#include "commands/InfoResult.h"

#include "app/JsonValues.h"

std::string resultText(const KeyIdentityResult& result) {
    std::string text;
    if (!result.name) {
        return text;
    }
    text += "Name:\t\t" + *result.name + "\n";
    if (!result.version) {
        return text;
    }
    text += "Version:\t" + *result.version + "\n";
    if (!result.date) {
        return text;
    }
    text += "Date:\t\t" + *result.date + "\n";
    if (result.serialNumber) {
        text += "Serial Number:\t" + std::to_string(*result.serialNumber) + "\n";
    }
    return text;
}

JsonDocument resultJson(const KeyIdentityResult& result) {
    return {{"name", result.name.value_or("")},
            {"version", result.version.value_or("")},
            {"date", result.date.value_or("")},
            {"serial", jsonOptional(result.serialNumber)}};
}
