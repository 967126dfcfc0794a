#pragma once

#include "app/SecretWiping.h"
#include "commands/otp/OtpAuthUri.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// "--uri URI" of totp --conf-slot and hotp --configure: an enrolment URI in place of the
// options it fills. Each part the URI gives passes the check of its option and is stored
// where that option stores its value, so the card receives what the explicit options give.

// One part of the URI and the option it stands for.
struct UriPart {
    // As the messages name it, e.g. "period".
    std::string field;
    // The equivalent option, e.g. "--period"; given on the command line too, it is refused.
    // Empty when the command has none.
    std::string option;
    // The URI's text; nothing when the URI does not give the part.
    std::optional<std::string> value;
    // A URI without the part is refused.
    bool required = false;
    // The option's own check, attached as the option attaches it: through asCheck when the
    // option uses ->check(), plainly when it uses ->transform() and so may rewrite the text.
    CLI::Validator check;
    // Writes the checked text where the option writes its value.
    std::function<void(const std::string&)> store;

    // The secret is one of the parts: every copy wipes its text when it goes, the copies an
    // initializer list leaves behind included.
    ~UriPart() {
        if (value) {
            wipeText(*value);
        }
    }
};

// The parts a command takes from a parsed URI, in the order they are checked.
using UriParts = std::function<std::vector<UriPart>(const OtpAuthUri&)>;

// The longest URI read for "-", in bytes: enrolment URIs that carry an image pass the limit of
// other secrets.
inline constexpr size_t uriLineLimit = 8192;

// Registers "--uri" on app with the help text. type is "totp" or "hotp", the type the URI must
// have. Once the URI passed, action no longer needs the options in `replaced`; without "--uri" it
// needs them as before. A refusal is CLI11's validation error of "--uri" with a message that names
// the field and never holds the secret. "-" reads the URI like any secret.
CLI::Option* addUriOption(CLI::App& app, std::string& uri, const std::string& help,
                          const std::string& type, const std::string& action,
                          const std::vector<std::string>& replaced, UriParts parts);

// A check that sees a copy of the text, as CLI11 runs the checks attached with ->check().
inline CLI::Validator asCheck(CLI::Validator check) {
    check.non_modifying();
    return check;
}

// A check of a URI's part whose refusal is the message: CLI11's range and membership checks
// repeat the value they refuse, and a refusal of "--uri" repeats nothing the URI holds.
inline CLI::Validator refusedWith(CLI::Validator check, std::string message) {
    return CLI::Validator(
        [check = asCheck(std::move(check)), message = std::move(message)](std::string& text) {
            return check(text).empty() ? std::string() : message;
        },
        "");
}

// Stores a checked text into an integer field the way CLI11 converts the option's value.
template <typename Integer> std::function<void(const std::string&)> storeNumber(Integer& field) {
    return [&field](const std::string& text) { CLI::detail::lexical_cast(text, field); };
}
