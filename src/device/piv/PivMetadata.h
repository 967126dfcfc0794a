#pragma once

#include "device/transport/ApduExchange.h"

#include <cstdint>

// GET METADATA of the management key (9B): 01 algorithm, 05 default flag; 0 and false for
// what the card left out.
struct PivManagementKeyMetadata {
    uint8_t algorithm = 0;
    bool isDefault = false;
};

// GET METADATA of a key slot: 01 algorithm, 02 PIN and touch policy, 03 origin, 04 public key
// (81 and 82, or 86, as in the template 7F49). Bytes the card left out are 0, a missing public
// key is empty; the values are not checked when read.
struct PivSlotKeyMetadata {
    uint8_t algorithm = 0;
    uint8_t pinPolicy = 0;
    uint8_t touchPolicy = 0;
    uint8_t origin = 0;
    Bytes publicKey;
};
