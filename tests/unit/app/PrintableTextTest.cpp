/*
 * Checks that printableText turns control bytes into \xHH escapes with upper-case hex digits and
 * leaves other valid UTF-8 as it is. The escaped groups are C0 controls, DEL, raw C1 bytes, C1
 * characters encoded in UTF-8, the bidirectional controls the cases name, and invalid UTF-8.
 * Neighbouring code points such as U+009F and U+00A0, or U+2069 and U+206A, fix the exact bounds
 * of each escaped range. A second test checks that isPrintableText refuses names that hold
 * controls but accepts bytes in another encoding.
 */
#include "app/PrintableText.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

struct EscapeCase {
    const char* what;
    std::string text;
    std::string printable;
};

} // namespace

// Invalid sequences are escaped only as far as they reach. A truncated sequence keeps the ASCII
// byte that follows it, and a lone lead byte keeps the valid character that follows it.
TEST(PrintableText, EscapesControlBidiAndInvalidBytesAndKeepsOtherUtf8) {
    const EscapeCase cases[] = {
        {"plain", "Virtual PCD 00 00", "Virtual PCD 00 00"},
        {"C0 escape sequence", "mail\x1b[2J", "mail\\x1B[2J"},
        {"C0 and DEL", "a\nSLOT #7\t\x7f", "a\\x0ASLOT #7\\x09\\x7F"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"last before DEL", "~", "~"},
        {"raw C1 bounds", "\x80\x9f", "\\x80\\x9F"},
        {"raw bytes above C1", "\xa0\xff", "\\xA0\\xFF"},
        {"U+0080", "\xc2\x80", "\\xC2\\x80"},
        {"U+009B CSI",
         "\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m"},
        {"U+009F", "\xc2\x9f", "\\xC2\\x9F"},
        {"U+00A0", "\xc2\xa0", "\xc2\xa0"},
        {"accented and CJK",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5\xe6\x9c\xac",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5\xe6\x9c\xac"},
        {"four bytes", "\xf0\x9f\x94\x91", "\xf0\x9f\x94\x91"},
        {"U+2029", "\xe2\x80\xa9", "\xe2\x80\xa9"},
        {"U+202A", "\xe2\x80\xaa", "\\xE2\\x80\\xAA"},
        {"U+202E", "abc\xe2\x80\xaexe.txt", "abc\\xE2\\x80\\xAExe.txt"},
        {"U+202F", "\xe2\x80\xaf", "\xe2\x80\xaf"},
        {"U+2065", "\xe2\x81\xa5", "\xe2\x81\xa5"},
        {"U+2066", "\xe2\x81\xa6", "\\xE2\\x81\\xA6"},
        {"U+2069", "\xe2\x81\xa9", "\\xE2\\x81\\xA9"},
        {"U+206A", "\xe2\x81\xaa", "\xe2\x81\xaa"},
        {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"overlong three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"truncated at the end", "a\xe6\x97", "a\\xE6\\x97"},
        {"truncated before ASCII",
         "\xe6\x97"
         "a",
         "\\xE6\\x97a"},
        {"lead byte then a valid character", "\xc3\xc3\xa9", "\\xC3\xc3\xa9"},
    };
    for (const EscapeCase& escapeCase : cases) {
        // The case name is printed on failure because the raw strings are unreadable.
        EXPECT_EQ(printableText(escapeCase.text), escapeCase.printable) << escapeCase.what;
    }
}

// Names the user gives are refused for control characters, not for another encoding.
TEST(PrintableText, NamesWithControlsAreRefusedAndOtherEncodingsPass) {
    // The name with a single non-UTF-8 byte passes here even though printableText escapes such
    // bytes; isPrintableText refuses only the control characters.
    const std::pair<std::string, bool> names[] = {
        {"mail\x1b[2J", false},
        {"\xc2\x9b"
         "31m",
         false},
        {"abc\xe2\x80\xaexe", false},
        {"\xe2\x81\xa6", false},
        {"Jos\xe9", true},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5",
         true},
    };
    for (const auto& [name, printable] : names) {
        // The escaped form is printed, so a failure message cannot itself drive the terminal.
        EXPECT_EQ(isPrintableText(name), printable) << printableText(name);
    }
}
