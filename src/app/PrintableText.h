#pragma once

#include <string>

// Text that came from a device or from a file (a reader or card name, a FIDO product, relying
// party or user name, a TOTP account or issuer, a certificate subject), made safe for a
// terminal, so that it can neither move the cursor, recolour the screen, pose as a line of its
// own nor turn the rest of a line around. Every byte of what must not reach the terminal is
// written as \xHH (upper-case hex), the byte as it came:
// - control characters: C0 (below 0x20) and DEL (0x7F); C1 (U+0080 to U+009F, CSI among them),
//   each of its two UTF-8 bytes (U+009B is \xC2\x9B);
// - the bidirectional embeddings, overrides and isolates U+202A to U+202E and U+2066 to
//   U+2069, each of their three bytes (U+202E is \xE2\x80\xAE);
// - a byte that does not belong to a valid UTF-8 sequence: a raw byte 0x80 to 0xFF on its own
//   (a raw C1 control among them), the lead byte of a truncated, overlong or surrogate sequence
//   or of one beyond U+10FFFF. Scanning resumes at the next byte, so the stray continuation
//   bytes that follow are escaped one by one too.
// All other valid UTF-8 passes unchanged: accented letters, CJK, and U+2028/U+2029, which a
// terminal does not treat as a line break. A backslash passes too, so an escaped name cannot be
// told from a name that holds the same four characters; the escaping is for the eye, not for
// reading the bytes back.
std::string printableText(const std::string& text);

// True when the text holds no character that printableText escapes: no control character and
// no bidirectional control. Bytes that are not UTF-8 pass, as they always have, so that a name
// typed in another encoding can still be given (it is shown escaped).
bool isPrintableText(const std::string& text);
