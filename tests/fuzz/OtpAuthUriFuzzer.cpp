// Feeds the otpauth:// URI parser, whose input comes from QR codes anyone can print, in two
// ways chosen by the first input byte:
// - the rest as the URI itself: the parser must not crash, a success must hold a secret in
//   upper-case hex and a trimmed account, and a refusal must be one of its own messages, which
//   quote nothing of the URI (the secret could be anywhere in it);
// - the rest as the parts of a URI (names, secret, parameters), written with percent escapes
//   where the input says so: the parser must give back exactly those parts.

#include "commands/otp/OtpAuthUri.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <regex>
#include <string>
#include <variant>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The refusals, with the part they name; none has room for a text of the URI.
bool isOwnRefusal(const std::string& message, const std::string& type) {
    static const std::regex known(
        "(label|secret|digits|period|issuer|counter|algorithm|query part [0-9]+): the URI holds "
        "a bad percent escape|(secret|digits|period|issuer|counter|algorithm|query part "
        "[0-9]+): the parameter is given twice|issuer: the label and the issuer parameter name "
        "different issuers|secret: the URI has no secret|secret: Contains invalid "
        "character|algorithm: the algorithm must be SHA1, SHA256 or SHA512");
    return message == "the URI must begin with otpauth://" + type + "/" ||
           std::regex_match(message, known);
}

void parseAsGiven(const std::string& uri, const std::string& type) {
    const auto parsed = parseOtpAuthUri(uri, type);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        require(isOwnRefusal(*message, type));
        return;
    }
    const OtpAuthUri& parts = std::get<OtpAuthUri>(parsed);
    // A secret shorter than a byte decodes to nothing, which the key's own check refuses.
    require(parts.keyHex.size() % 2 == 0);
    require(std::all_of(parts.keyHex.begin(), parts.keyHex.end(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }));
    require(parts.account == trimmed(parts.account));
    require(!parts.algorithm || (*parts.algorithm >= 0 && *parts.algorithm <= 2));
}

// Writes text into a URI part: the characters in mustEscape always as percent escapes, the
// others where the input says so, in upper or lower case.
std::string escaped(const std::string& text, const std::string& mustEscape,
                    FuzzedDataProvider& input) {
    const bool escapeAll = input.ConsumeBool();
    const char* digits = input.ConsumeBool() ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string written;
    for (const char c : text) {
        if (escapeAll || mustEscape.find(c) != std::string::npos) {
            const auto byte = static_cast<unsigned char>(c);
            written += {'%', digits[byte >> 4], digits[byte & 0x0F]};
        } else {
            written += c;
        }
    }
    return written;
}

// A text the URI can carry: no zero byte, which the parser refuses, and, where it would
// split a label, no colon.
std::string carriedText(FuzzedDataProvider& input, bool inLabel) {
    std::string text = input.ConsumeRandomLengthString(64);
    std::replace(text.begin(), text.end(), '\0', '0');
    if (inLabel) {
        std::replace(text.begin(), text.end(), ':', ';');
    }
    return text;
}

std::string base32(const std::vector<uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string text;
    uint32_t buffer = 0;
    int bits = 0;
    for (const uint8_t byte : bytes) {
        buffer = buffer << 8 | byte;
        bits += 8;
        while (bits >= 5) {
            text += alphabet[(buffer >> (bits - 5)) & 0x1F];
            bits -= 5;
        }
    }
    if (bits > 0) {
        text += alphabet[(buffer << (5 - bits)) & 0x1F];
    }
    return text;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += {digits[byte >> 4], digits[byte & 0x0F]};
    }
    return text;
}

void parseWrittenParts(FuzzedDataProvider& input, const std::string& type) {
    const std::string account = carriedText(input, true);
    const std::string issuer = carriedText(input, true);
    // Where the issuer goes: 0 nowhere, 1 the label, 2 the parameter, 3 both.
    const int issuerPlaces = input.ConsumeIntegralInRange(0, 3);
    std::vector<uint8_t> secret = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(1, 40));
    if (secret.empty()) {
        secret.push_back(0);
    }
    std::string secretText = base32(secret);
    if (input.ConsumeBool()) {
        std::transform(secretText.begin(), secretText.end(), secretText.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
    }
    const std::string digits = carriedText(input, false);
    const std::string period = carriedText(input, false);
    const int algorithm = input.ConsumeIntegralInRange(-1, 2);
    const char* const algorithms[] = {"sha1", "SHA256", "Sha512"};

    std::string uri = "otpauth://" + type + "/";
    if (issuerPlaces & 1) {
        uri += escaped(issuer, "%?", input) + (input.ConsumeBool() ? ":" : "%3A");
    }
    uri += escaped(account, "%?", input);
    std::vector<std::string> parameters = {"secret=" + escaped(secretText, "%&", input),
                                           "digits=" + escaped(digits, "%&", input),
                                           "period=" + escaped(period, "%&", input)};
    if (issuerPlaces & 2) {
        parameters.push_back("issuer=" + escaped(trimmed(issuer), "%&", input));
    }
    if (algorithm >= 0) {
        parameters.push_back(std::string("algorithm=") + algorithms[algorithm]);
    }
    std::rotate(parameters.begin(),
                parameters.begin() + input.ConsumeIntegralInRange<size_t>(0, parameters.size() - 1),
                parameters.end());
    char separator = '?';
    for (const std::string& parameter : parameters) {
        uri += separator + parameter;
        separator = '&';
    }

    const auto parsed = parseOtpAuthUri(uri, type);
    require(std::holds_alternative<OtpAuthUri>(parsed));
    const OtpAuthUri& parts = std::get<OtpAuthUri>(parsed);
    require(parts.account == trimmed(account));
    require(issuerPlaces == 0 ? !parts.issuer : parts.issuer == trimmed(issuer));
    require(parts.keyHex == hex(secret));
    require(parts.digits == digits && parts.period == period && !parts.counter);
    require(algorithm < 0 ? !parts.algorithm : parts.algorithm == algorithm);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string type = (data[0] & 2) != 0 ? "hotp" : "totp";
    if ((data[0] & 1) == 0) {
        parseAsGiven(std::string(reinterpret_cast<const char*>(data + 1), size - 1), type);
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        parseWrittenParts(input, type);
    }
    return 0;
}
