/*
 * Builds a CLI11 check that accepts any value and carries the kind as its name.
 */
#include "app/ValueKind.h"

#include <string>

CLI::Validator namesValue(const char* kind) {
    return CLI::Validator([](const std::string&) { return std::string(); }, "", kind);
}
