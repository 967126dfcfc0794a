#include "commands/otp/OtpAuthUri.h"

#include "app/SecretWiping.h"
#include "encoding/Base32.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

struct Refusal {
    std::string message;
};

// The parameters the program reads. A refusal names any other part of the query by its
// position, since it may hold anything, a misplaced secret included.
constexpr std::array<std::string_view, 6> knownNames = {"secret", "digits",  "period",
                                                        "issuer", "counter", "algorithm"};

// A text that may hold the secret, wiped on every way out.
struct WipedText {
    std::string text;
    WipedText() = default;
    ~WipedText() { wipeText(text); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
};

int hexValue(char c) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
        return c - '0';
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// Appends the text with its percent escapes decoded to decoded, whose buffer is sized once, so
// that no block given back on the way holds a part of it; '+' stays, as the Key URI format
// writes blanks as %20. False for a bad escape.
bool percentDecode(std::string_view text, std::string& decoded) {
    decoded.reserve(decoded.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return false;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

void toUpperCase(std::string& text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
}

// The parameters of the query, as views into the URI's text: nothing of it is copied but the
// value a caller asks for.
class Query {
public:
    explicit Query(std::string_view query) {
        size_t position = 1;
        for (size_t start = 0; start < query.size(); ++position) {
            const size_t end = std::min(query.find('&', start), query.size());
            const std::string_view part = query.substr(start, end - start);
            start = end + 1;
            const size_t equals = std::min(part.find('='), part.size());
            const Parameter parameter{part.substr(0, equals),
                                      part.substr(std::min(equals + 1, part.size())), position};
            if (parameter.name.empty()) {
                continue;
            }
            if (find(parameter.name) != nullptr) {
                throw Refusal{nameOf(parameter) + ": the parameter is given twice"};
            }
            WipedText decoded;
            if (!percentDecode(parameter.value, decoded.text)) {
                throw Refusal{nameOf(parameter) + ": the URI holds a bad percent escape"};
            }
            parameters.push_back(parameter);
        }
    }

    // The decoded value of a parameter the URI gives.
    std::optional<std::string> take(std::string_view name) const {
        std::string value;
        return decodeInto(name, value) ? std::optional(std::move(value)) : std::nullopt;
    }

    // Appends the decoded value to into; false when the URI does not give the parameter.
    bool decodeInto(std::string_view name, std::string& into) const {
        const Parameter* parameter = find(name);
        return parameter != nullptr && percentDecode(parameter->value, into);
    }

private:
    struct Parameter {
        std::string_view name;
        std::string_view value; // percent escapes still in
        size_t position;        // of the part in the query, from 1
    };

    static std::string nameOf(const Parameter& parameter) {
        const bool known =
            std::find(knownNames.begin(), knownNames.end(), parameter.name) != knownNames.end();
        return known ? std::string(parameter.name)
                     : "query part " + std::to_string(parameter.position);
    }

    const Parameter* find(std::string_view name) const {
        const auto found =
            std::find_if(parameters.begin(), parameters.end(),
                         [name](const Parameter& parameter) { return parameter.name == name; });
        return found == parameters.end() ? nullptr : &*found;
    }

    std::vector<Parameter> parameters;
};

int32_t algorithmOf(const std::string& name) {
    const std::array<std::string, 3> names = {"SHA1", "SHA256", "SHA512"};
    std::string upper = name;
    toUpperCase(upper);
    const auto found = std::find(names.begin(), names.end(), upper);
    if (found == names.end()) {
        throw Refusal{"algorithm: the algorithm must be SHA1, SHA256 or SHA512"};
    }
    return static_cast<int32_t>(found - names.begin());
}

std::string secretHex(const Query& query) {
    WipedText secret;
    if (!query.decodeInto("secret", secret.text) || secret.text.empty()) {
        throw Refusal{"secret: the URI has no secret"};
    }
    toUpperCase(secret.text);
    try {
        return base32ToHex(secret.text);
    } catch (const std::runtime_error& error) {
        throw Refusal{std::string("secret: ") + error.what()};
    }
}

// The URI, then the type it must have, as parseOtpAuthUri takes them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
OtpAuthUri parse(const std::string& uri, const std::string& type) {
    const std::string prefix = "otpauth://" + type + "/";
    if (uri.rfind(prefix, 0) != 0) {
        throw Refusal{"the URI must begin with " + prefix};
    }
    const std::string_view text(uri);
    const size_t query = text.find('?', prefix.size());
    std::string label;
    if (!percentDecode(text.substr(prefix.size(), query - prefix.size()), label)) {
        throw Refusal{"label: the URI holds a bad percent escape"};
    }
    const Query parameters(query == std::string_view::npos ? std::string_view()
                                                           : text.substr(query + 1));

    OtpAuthUri parts;
    const size_t colon = label.find(':');
    if (colon != std::string::npos) {
        parts.issuer = trimmed(label.substr(0, colon));
    }
    parts.account = trimmed(colon == std::string::npos ? label : label.substr(colon + 1));
    if (const auto issuer = parameters.take("issuer")) {
        if (parts.issuer && *parts.issuer != *issuer) {
            throw Refusal{"issuer: the label and the issuer parameter name different issuers"};
        }
        parts.issuer = issuer;
    }
    parts.keyHex = secretHex(parameters);
    if (const auto algorithm = parameters.take("algorithm")) {
        parts.algorithm = algorithmOf(*algorithm);
    }
    parts.digits = parameters.take("digits");
    parts.period = parameters.take("period");
    parts.counter = parameters.take("counter");
    return parts;
}

} // namespace

OtpAuthUri::~OtpAuthUri() {
    wipeText(keyHex);
}

std::variant<OtpAuthUri, std::string> parseOtpAuthUri(const std::string& uri,
                                                      const std::string& type) {
    try {
        return parse(uri, type);
    } catch (const Refusal& refusal) {
        return refusal.message;
    }
}
