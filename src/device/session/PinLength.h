#pragma once

#include "device/transport/DeviceException.h"
#include "device/transport/QuenlixKeyError.h"
#include "encoding/SecretBytes.h"

#include <cstddef>

// A PIN of another length is refused before the card sees it, so that it costs no retry.
// Throws DeviceException with the failure code the caller gives (a wrong PIN to verify and
// an unusable new PIN fail differently).
inline void requirePinLength(const SecretBytes& pin, size_t minimumLength, size_t maximumLength,
                             QuenlixKeyError failure) {
    if (pin.size() < minimumLength || pin.size() > maximumLength) {
        throw DeviceException(failure, 0);
    }
}
