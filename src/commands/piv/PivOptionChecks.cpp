/*
 * Builds the CLI11 validators and transforms for the piv options. The helper checks return an
 * empty string to accept a value, or a message to refuse it; secretCheck wraps the ones that see
 * secrets. newManagementKeyCheck reads the chosen algorithm through the same transform that
 * --management-key-algorithm uses, so both agree on names and identifiers. The slot and algorithm
 * name lists are derived from the device tables.
 */
#include "commands/piv/PivOptionChecks.h"

#include "app/SecretWiping.h"
#include "app/ValueKind.h"
#include "commands/PinLengthCheck.h"
#include "commands/piv/PivCountryCodes.h"
#include "crypto/SubjectAltNames.h"
#include "device/piv/Piv.h"
#include "device/piv/PivTables.h"
#include "encoding/Hex.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <variant>

namespace {

// size() counts bytes, so a multi-byte character counts more than once toward the length.
std::string checkPuk(const std::string& puk) {
    return puk.size() == pivPukLength
               ? ""
               : "The PUK must be " + std::to_string(pivPukLength) + " characters long";
}

// The key's length in bytes, or the hex decoder's message.
std::variant<size_t, std::string> keyLengthOf(const std::string& key) {
    // Bad hex makes the decoder throw; its message is passed on so that the option reports the
    // decoder's own reason.
    try {
        return secretHexToBytes(key).size();
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
}

std::string wrongLength(const PivManagementKeyAlgorithm& algorithm) {
    return std::string(algorithm.name) + " management key must be " +
           std::to_string(algorithm.keyLength) + " bytes long";
}

std::string checkManagementKey(const std::string& key) {
    const std::variant<size_t, std::string> length = keyLengthOf(key);
    if (const auto* message = std::get_if<std::string>(&length)) {
        return *message;
    }
    // Only the length is compared, because no algorithm is given to this check: any length that
    // some algorithm uses passes.
    const bool known = std::any_of(
        pivManagementKeyAlgorithms.begin(), pivManagementKeyAlgorithms.end(),
        [&](const auto& algorithm) { return algorithm.keyLength == std::get<size_t>(length); });
    return known ? "" : wrongLength(*findPivManagementKeyAlgorithm(pivTripleDes));
}

// A sorted map from name to identifier, which the CheckedTransformer uses to turn a name into its
// identifier.
std::map<std::string, int32_t> managementKeyAlgorithmNames() {
    std::map<std::string, int32_t> names;
    for (const PivManagementKeyAlgorithm& algorithm : pivManagementKeyAlgorithms) {
        names.emplace(std::string(algorithm.name), algorithm.id);
    }
    return names;
}

// The algorithm the option's text names, or null when the transform refuses it.
const PivManagementKeyAlgorithm* chosenManagementKeyAlgorithm(const std::string& text) {
    // Empty text means the algorithm option was not given, so the Triple-DES default applies.
    if (text.empty()) {
        return findPivManagementKeyAlgorithm(pivTripleDes);
    }
    // A copy, because the transform rewrites its argument in place to the identifier's text, and a
    // non-empty result means it refused the value.
    std::string identifier = text;
    if (!managementKeyAlgorithmTransform()(identifier).empty()) {
        return nullptr;
    }
    return findPivManagementKeyAlgorithm(static_cast<uint8_t>(std::stoi(identifier)));
}

// Larger counts would reach the card as their low byte (256 as 0), so they are refused with
// the same message as zero.
std::string checkRetryCount(std::string& text) {
    const std::string message = "The retry count must be a positive integer number";
    // Digits only: signs, spaces and an empty value are refused before any arithmetic.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return message;
    }
    uint32_t value = 0;
    for (char digit : text) {
        value = value * 10 + static_cast<uint32_t>(digit - '0');
        // Checking on every digit stops the value at the first step past pivMaximumRetries, so a
        // long run of digits cannot overflow uint32_t.
        if (value > pivMaximumRetries) {
            return message;
        }
    }
    if (value == 0) {
        return message;
    }
    // Writing the value back removes leading zeros: "007" passes as 0, 0, 7 and becomes "7".
    text = std::to_string(value);
    return "";
}

std::string checkCountry(const std::string& country) {
    std::string upper = country;
    // The cast to unsigned char keeps toupper defined for bytes above 127. Only the copy is
    // changed, so the option keeps the case it was typed in.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    const bool known =
        std::find(countryCodes.begin(), countryCodes.end(), upper) != countryCodes.end();
    return known ? "" : "The provided country code is invalid";
}

std::string checkOutputPath(const std::string& path) {
    // Only emptiness is checked here; whether the path can be written is not.
    return path.empty() ? "The output path must not be empty" : "";
}

} // namespace

CLI::Validator pivPinCheck() {
    return pinLengthCheck(pivMinimumPinLength, pivMaximumPinLength);
}

CLI::Validator pivPukCheck() {
    return secretCheck(checkPuk);
}

CLI::Validator managementKeyCheck() {
    return secretCheck(checkManagementKey);
}

CLI::Validator newManagementKeyCheck(std::function<std::string()> chosenAlgorithm) {
    // chosenAlgorithm is called each time a key is validated, so it sees the algorithm option's
    // value as it stands when this check runs.
    return secretCheck([chosenAlgorithm = std::move(chosenAlgorithm)](const std::string& key) {
        const std::variant<size_t, std::string> length = keyLengthOf(key);
        if (const auto* message = std::get_if<std::string>(&length)) {
            return *message;
        }
        const PivManagementKeyAlgorithm* algorithm =
            chosenManagementKeyAlgorithm(chosenAlgorithm());
        // A null algorithm means the transform refused the name, and that refusal is left to the
        // algorithm option; accepting here avoids reporting the same problem twice.
        if (algorithm == nullptr || algorithm->keyLength == std::get<size_t>(length)) {
            return std::string();
        }
        return wrongLength(*algorithm);
    });
}

CLI::Validator managementKeyAlgorithmTransform() {
    return CLI::CheckedTransformer(managementKeyAlgorithmNames())
        .description("value in {TDES,AES128,AES192,AES256}");
}

CLI::Validator retryCountAsDecimal() {
    // checkRetryCount takes its text by non-const reference, so the rewritten decimal text
    // replaces the option's value.
    return CLI::Validator(checkRetryCount, "");
}

CLI::Validator outputPathCheck() {
    return CLI::Validator(checkOutputPath, "");
}

CLI::Validator subjectAltNameCheck() {
    return CLI::Validator(subjectAltNameProblem, "", valueKind::subjectAltName);
}

CLI::Validator countryCheck() {
    return CLI::Validator(checkCountry, "");
}

std::vector<std::string> pivSlotNames() {
    std::vector<std::string> names;
    // Names are the hex of each slot's key reference, in the table's order.
    for (const PivKeySlot& slot : pivKeySlots) {
        names.push_back(byteToHex(slot.keyReference));
    }
    return names;
}

std::map<std::string, int32_t> pivAlgorithmNames() {
    std::map<std::string, int32_t> names;
    for (const PivAlgorithm& algorithm : pivAlgorithms) {
        names.emplace(std::string(algorithm.name), algorithm.id);
    }
    return names;
}
