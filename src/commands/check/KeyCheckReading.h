#pragma once

#include "commands/check/KeyCheckRules.h"

#include <optional>
#include <string>

// The reads of "check": only what the card tells without a PIN or management key. Each gives
// nothing when the key has no such function (its SELECT is refused as not found), and throws
// KeyManagementError for every other failure, so that a fault never reads as a clean key.

std::optional<PivCheckState> readPivCheckState(const std::string& readerName);

std::optional<TotpPinState> readTotpPinState(const std::string& readerName);
