#pragma once

#include <CLI/CLI.hpp>

// What the value of an option names, beyond its checks: the completions offer files, readers,
// serial numbers, FIDO paths or "-" for it, and the man page and the interface description say
// so. Kept on the option as the name of one of its validators, so that the description is read
// from the options the program registers and is typed nowhere else.
namespace valueKind {
inline constexpr const char* secret = "secret";
inline constexpr const char* file = "file";
inline constexpr const char* slot = "slot";
inline constexpr const char* reader = "reader";
inline constexpr const char* serial = "serial";
inline constexpr const char* fidoPath = "fido-path";
// A subject alternative name: the completions offer the prefixes of its forms.
inline constexpr const char* subjectAltName = "subject-alt-name";
} // namespace valueKind

// A check that accepts every value and names the kind; it adds nothing to the help.
CLI::Validator namesValue(const char* kind);
