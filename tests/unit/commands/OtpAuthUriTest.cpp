/*
 * Tests parseOtpAuthUri, which takes an otpauth URI and the type it must have. It returns either
 * the decoded parts or a message that names the failing field. Every accepted case carries the
 * same Base32 secret, varied in letter case and padding, and each must decode to helloHex. The
 * label is percent-decoded and split at its colon into issuer and account, with surrounding spaces
 * dropped. SHA256 maps to 1 and SHA512 to 2 regardless of case; digits, period and counter stay as
 * text, and unknown parameters such as image are ignored.
 */
#include "commands/otp/OtpAuthUri.h"

#include <gtest/gtest.h>

namespace {

// JBSWY3DPEHPK3PXP is "Hello!\xDE\xAD\xBE\xEF".
const char* const helloHex = "48656C6C6F21DEADBEEF";

} // namespace

TEST(OtpAuthUri, PartsOfTheKeyUriFormat) {
    struct Case {
        std::string uri;
        std::string type;
        std::string account;
        std::optional<std::string> issuer;
        std::optional<int32_t> algorithm;
        std::optional<std::string> digits;
        std::optional<std::string> period;
        std::optional<std::string> counter;
    };
    const std::vector<Case> cases = {
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV", "totp", "alice", {}, {}, {}, {}, {}},
        {"otpauth://totp/Example:alice@example.org?secret=jbakq3syrdoz7pza&issuer=Example",
         "totp",
         "alice@example.org",
         "Example",
         {},
         {},
         {},
         {}},
        {"otpauth://totp/Big%20Bank%3A%20%20alice%20?secret=JBFHX9CSUMMI2IFV====&algorithm="
         "sha256&digits=8&period=60&image=x",
         "totp",
         "alice",
         "Big Bank",
         1,
         "8",
         "60",
         {}},
        {"otpauth://hotp/bob?counter=42&secret=JBFHX9CSUMMI2IFV&algorithm=SHA512",
         "hotp",
         "bob",
         {},
         2,
         {},
         {},
         "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto parsed = parseOtpAuthUri(c.uri, c.type);
        // On a refusal the message is printed, so the failing case shows why it failed.
        ASSERT_TRUE(std::holds_alternative<OtpAuthUri>(parsed)) << std::get<std::string>(parsed);
        const OtpAuthUri& parts = std::get<OtpAuthUri>(parsed);
        EXPECT_EQ(parts.account, c.account);
        EXPECT_EQ(parts.issuer, c.issuer);
        EXPECT_EQ(parts.keyHex, helloHex);
        EXPECT_EQ(parts.algorithm, c.algorithm);
        EXPECT_EQ(parts.digits, c.digits);
        EXPECT_EQ(parts.period, c.period);
        EXPECT_EQ(parts.counter, c.counter);
    }
}

TEST(OtpAuthUri, RefusalsNameTheFieldAndNeverTheSecret) {
    // A URI of another type gets the same message as another scheme does. A repeated parameter, a
    // label issuer that differs from the issuer parameter, and a malformed percent escape are each
    // reported under their field, and no message repeats the secret.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"otpauth://hotp/alice?secret=JBFHX9CSUMMI2IFV", "the URI must begin with otpauth://totp/"},
        {"https://example.org/alice?secret=JBFHX9CSUMMI2IFV",
         "the URI must begin with otpauth://totp/"},
        {"otpauth://totp/alice?issuer=Example", "secret: the URI has no secret"},
        {"otpauth://totp/alice?secret=JBRUF4RFHVWA9RB8", "secret: Contains invalid character"},
        {"otpauth://totp/A:alice?secret=JBFHX9CSUMMI2IFV&issuer=B",
         "issuer: the label and the issuer parameter name different issuers"},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&algorithm=MD5",
         "algorithm: the algorithm must be SHA1, SHA256 or SHA512"},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&digits=6&digits=8",
         "digits: the parameter is given twice"},
        {"otpauth://totp/al%2ice?secret=JBFHX9CSUMMI2IFV",
         "label: the URI holds a bad percent escape"},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV%0",
         "secret: the URI holds a bad percent escape"},
    };
    for (const auto& [uri, message] : cases) {
        SCOPED_TRACE(uri);
        const auto parsed = parseOtpAuthUri(uri, "totp");
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_EQ(std::get<std::string>(parsed), message);
    }
}
