/*
 * Turns typed PINs and keys into the form the card calls take, as CLI11 validators that rewrite an
 * option's value in place. addPinFormatOption and addKeyFormatOption bind --pin-format and
 * --key-format to strings the caller owns. applyPinFormat and applyKeyFormat build checks that
 * read those strings only when a PIN or key value is checked. A hex PIN becomes raw bytes and a
 * base32 key becomes hex text, with the replaced text passed to wipeText. A std::runtime_error
 * from a conversion is rethrown as a CLI11 validation error.
 */
#include "app/SecretFormats.h"

#include "app/SecretWiping.h"
#include "encoding/Base32.h"
#include "encoding/Hex.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Used both as the value bound before parsing and as the default shown in the help, so the two
// cannot disagree.
const std::string defaultPinFormat = "ascii";
const std::string defaultKeyFormat = "base32";

// Only the ASCII letters A-Z are lowered, and every other byte is kept as it is, so "Hex" becomes
// "hex" and the format checks below ignore case as the option's IsMember check does.
std::string toLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                    : character;
    });
    return text;
}

// "a", "a or b", "a, b or c"
std::string listInWords(const std::vector<std::string>& names) {
    std::string words;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // With {"--pin", "--puk"}, i is 1 and is the last index, so the result is "--pin or
            // --puk"; an empty list gives an empty string.
            words += i + 1 == names.size() ? " or " : ", ";
        }
        words += names[i];
    }
    return words;
}

// Puts the transformed secret in place of the typed one; neither is left behind in freed memory.
void replaceSecret(std::string& secret, std::string& transformed) {
    wipeText(secret);
    // The swap moves the buffers without copying the new text, so the only other buffer left to
    // clear is the one now held by transformed.
    secret.swap(transformed);
    wipeText(transformed);
}

// The decoded bytes are shorter than the hex text, so they fit in its buffer; appended, they
// pass through no temporary text.
void pinToBytes(std::string& pin, const std::string& pinFormat) {
    // Any format other than hex, which is ascii after the option's check, leaves the PIN as typed,
    // one byte per character.
    if (toLower(pinFormat) != "hex") {
        return;
    }
    const SecretBytes bytes = secretHexToBytes(pin);
    wipeText(pin);
    // With the hex PIN "00ff", the PIN becomes the two bytes 0x00 and 0xff, which the zero-byte
    // check in applyPinFormat then refuses.
    pin.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void keyToHex(std::string& key, const std::string& keyFormat) {
    // A hex key is kept as typed, so after this the key text is always hex.
    if (toLower(keyFormat) != "base32") {
        return;
    }
    std::string hex = base32ToHex(key);
    replaceSecret(key, hex);
}

} // namespace

CLI::Validator applyPinFormat(const std::string& pinFormat) {
    // The lambda keeps a pointer, not a copy, so the bound format string must outlive the
    // validator and must hold the chosen format by the time the PIN is checked.
    const std::string* format = &pinFormat;
    return CLI::Validator(
        [format](std::string& pin) {
            try {
                pinToBytes(pin, *format);
            } catch (const std::runtime_error& error) {
                throw CLI::ValidationError(error.what());
            }
            // Checked after the conversion, because a hex PIN can yield a zero byte that no typed
            // character would.
            if (pin.find('\0') != std::string::npos) {
                throw CLI::ValidationError("The provided PIN must not contain a zero byte");
            }
            // In CLI11, an empty string from a validator means the value passed.
            return std::string();
        },
        "");
}

CLI::Validator applyKeyFormat(const std::string& keyFormat) {
    const std::string* format = &keyFormat;
    return CLI::Validator(
        [format](std::string& key) {
            try {
                keyToHex(key, *format);
            } catch (const std::runtime_error& error) {
                throw CLI::ValidationError(error.what());
            }
            return std::string();
        },
        "");
}

CLI::Option* addPinFormatOption(CLI::App& app, std::string& pinFormat,
                                const std::vector<std::string>& pinOptions) {
    // Set before parsing, so a command line without --pin-format leaves "ascii" in place.
    pinFormat = defaultPinFormat;
    const std::string help =
        "The format of the PIN value for the " + listInWords(pinOptions) +
        " option. A PIN is a sequence of bytes, and the value of this option determines how an "
        "input PIN is converted to a byte sequence. If \"ascii\" is specified, the code points "
        "of each character in the input PIN are used to produce the byte sequence. If \"hex\" "
        "is specified, the input PIN is treated as a string of hexadecimal digit pairs, and "
        "each pair is converted to a single byte";
    // ignore_case lets "HEX" or "Ascii" pass this check, and the format comparisons above lower
    // the value before comparing.
    return app.add_option("--pin-format", pinFormat, help)
        ->check(CLI::IsMember({"ascii", "hex"}, CLI::ignore_case))
        ->default_str(defaultPinFormat);
}

CLI::Option* addKeyFormatOption(CLI::App& app, std::string& keyFormat) {
    // Set before parsing, so a missing --key-format means base32 and keyToHex converts the key.
    keyFormat = defaultKeyFormat;
    const std::string help =
        "The format of the key value for the --key option. If not specified, \"base32\" format "
        "is assumed. A key is a sequence of bytes, and the value of this option determines how "
        "an input key is converted to a byte sequence";
    return app.add_option("--key-format", keyFormat, help)
        ->check(CLI::IsMember({"base32", "hex"}, CLI::ignore_case))
        ->default_str(defaultKeyFormat);
}
