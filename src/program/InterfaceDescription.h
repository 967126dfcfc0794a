#pragma once

#include "app/Application.h"

#include <nlohmann/json.hpp>

// The command line of the application as data, read from the CLI11 objects its commands
// registered: every subcommand with its options, their names, help, value, value set (from the
// options' membership, mapping and range checks), what the value names (a secret, a file, a
// slot, a reader, a serial number, a FIDO path) and which options are actions. The completions
// and the man page's option lists are generated from it, so they cannot drift from the program.
nlohmann::ordered_json describeInterface(const Application& application);
