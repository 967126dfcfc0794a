/*
 * Builds the CLI11 validators that the OTP options and the parts of an enrolment URI share. Each
 * returns an empty text to accept a value and a message to refuse it. The counter and period
 * validators are transforms: they take the text by reference and rewrite an accepted value as
 * plain decimal, so the number CLI11 converts later carries no leading zeros. The key check
 * decodes the hex and counts bytes. The code-length checks reuse CLI11's range and membership
 * validators, bounded by the applet's constants.
 */
#include "commands/otp/OtpOptionChecks.h"

#include "app/PrintableText.h"
#include "app/SecretWiping.h"
#include "commands/DecimalNumber.h"
#include "device/otp/Hotp.h"
#include "device/otp/Totp.h"
#include "encoding/Hex.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// An empty text is refused, as is any sign or space: "030" passes, while "" and "+30" do not.
bool onlyDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string checkCounter(std::string& text) {
    const std::string message = "The counter must be a non-negative integer number";
    // When readDecimal gives no value, or the value is above INT32_MAX, the same single message is
    // returned.
    std::optional<uint64_t> value = readDecimal(text);
    // The counter field is a signed 32-bit integer: every larger value is refused here, so
    // that none of them reaches the conversion with a different message.
    if (!value || *value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return message;
    }
    // The accepted value is written back into the option's text, e.g. "007" becomes "7".
    text = std::to_string(*value);
    return "";
}

std::string checkPeriod(std::string& text) {
    const std::string minimum = std::to_string(totpMinimumPeriod);
    // The digit test comes first, so "-5" or " 30" gets this general message rather than one of
    // the range messages below.
    if (!onlyDigits(text)) {
        return "The period must be a at least " + minimum + " seconds";
    }
    std::optional<uint64_t> value = readDecimal(text);
    if (value && *value < totpMinimumPeriod) {
        return "The provided period is too short. The period must be at least " + minimum +
               " seconds";
    }
    // An all-digit text that readDecimal gives no value for is refused here as too long.
    if (!value || *value > totpMaximumPeriod) {
        return "The provided period is too long. The period must be less than a day";
    }
    text = std::to_string(*value);
    return "";
}

} // namespace

CLI::Validator keyLengthCheck(size_t minimumLength, size_t maximumLength) {
    // Length is counted in decoded bytes, not hex characters: 32 hex characters give 16 bytes.
    return secretCheck([minimumLength, maximumLength](const std::string& key) -> std::string {
        size_t length = 0;
        try {
            length = secretHexToBytes(key).size();
        } catch (const std::runtime_error& error) {
            // A decoding failure's own message becomes the refusal.
            return error.what();
        }
        if (length < minimumLength) {
            return "The provided key is too short. The key must not have at least " +
                   std::to_string(minimumLength) + " bytes";
        }
        if (length > maximumLength) {
            return "The provided key is too long. The key must not have at most " +
                   std::to_string(maximumLength) + " bytes";
        }
        return "";
    });
}

CLI::Validator nameLengthCheck(const std::string& what) {
    return CLI::Validator(
        [what](std::string& name) -> std::string {
            // size() counts bytes, so a multi-byte UTF-8 character uses more than one of the
            // allowed characters.
            if (name.size() > totpMaximumNameLength) {
                return "The " + what + " must not exceed " + std::to_string(totpMaximumNameLength) +
                       " characters in length";
            }
            // The name comes back in slot listings; it must not steer the terminal there.
            if (!isPrintableText(name)) {
                return "The " + what + " must not contain control characters";
            }
            return "";
        },
        "");
}

CLI::Validator counterAsDecimal() {
    // checkCounter takes the text by reference, so when attached with ->transform() its rewrite
    // reaches the option's value.
    return CLI::Validator(checkCounter, "");
}

CLI::Validator periodAsDecimal() {
    return CLI::Validator(checkPeriod, "");
}

CLI::Validator totpDigitsCheck() {
    // CLI::Range's refusal repeats the value it refused; uriParts wraps this check in refusedWith
    // for that reason.
    return CLI::Range(int32_t{totpMinimumDigits}, int32_t{totpMaximumDigits});
}

CLI::Validator hotpCodeLengthCheck() {
    // IsMember compares the text exactly, so a leading zero or sign is refused even when the
    // number would match.
    return CLI::IsMember({std::to_string(hotpShortCodeLength), std::to_string(hotpLongCodeLength)});
}
