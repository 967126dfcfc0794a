/*
 * Looks entries up in the constant PIV tables and maps a parsed key to the card's algorithm
 * identifier. Each finder scans its table linearly and returns a pointer into it, or null.
 * algorithmIdOf chains findPivAlgorithmOfSize with keyFitsAlgorithm: type and size choose the
 * entry, then the curve or the prime count confirms it.
 */
#include "device/piv/PivTables.h"

#include "crypto/KeyInfo.h"
#include "crypto/KeyType.h"

#include <algorithm>
#include <stdexcept>
#include <string>

const PivKeySlot* findPivKeySlot(uint8_t keyReference) {
    // The first matching entry wins, and the returned pointer refers to a constexpr table, so it
    // stays valid for the whole program.
    const auto* slot =
        std::find_if(pivKeySlots.begin(), pivKeySlots.end(),
                     [&](const PivKeySlot& entry) { return entry.keyReference == keyReference; });
    return slot == pivKeySlots.end() ? nullptr : slot;
}

const PivAlgorithm* findPivAlgorithm(uint8_t id) {
    const auto* algorithm = std::find_if(pivAlgorithms.begin(), pivAlgorithms.end(),
                                         [&](const PivAlgorithm& entry) { return entry.id == id; });
    return algorithm == pivAlgorithms.end() ? nullptr : algorithm;
}

const PivManagementKeyAlgorithm* findPivManagementKeyAlgorithm(uint8_t id) {
    const auto* algorithm =
        std::find_if(pivManagementKeyAlgorithms.begin(), pivManagementKeyAlgorithms.end(),
                     [&](const PivManagementKeyAlgorithm& entry) { return entry.id == id; });
    return algorithm == pivManagementKeyAlgorithms.end() ? nullptr : algorithm;
}

const PivAlgorithm* findPivAlgorithmOfSize(const KeyInfo& key) {
    const auto* algorithm =
        std::find_if(pivAlgorithms.begin(), pivAlgorithms.end(), [&](const PivAlgorithm& entry) {
            // Example: a 2048-bit RSA key matches RSA2048 and yields 0x07, while an EC key of 521
            // bits matches no entry.
            return entry.keyType == key.type && entry.bits == key.bits;
        });
    return algorithm == pivAlgorithms.end() ? nullptr : algorithm;
}

bool keyFitsAlgorithm(const KeyInfo& key, const PivAlgorithm& algorithm) {
    if (key.isRSA()) {
        return rsaPrimeCount(*key.key) == 2;
    }
    return nistCurveName(*key.key) == algorithm.curveName;
}

uint8_t algorithmIdOf(const KeyInfo& key) {
    const PivAlgorithm* algorithm = findPivAlgorithmOfSize(key);
    if (algorithm == nullptr || !keyFitsAlgorithm(key, *algorithm)) {
        throw std::runtime_error("Invalid algorithm " + key.type + std::to_string(key.bits));
    }
    return algorithm->id;
}

bool isRSAAlgorithm(uint8_t id) {
    const PivAlgorithm* algorithm = findPivAlgorithm(id);
    if (algorithm == nullptr) {
        throw std::runtime_error("Invalid algorithm " + std::to_string(id));
    }
    // The answer rests on the type text alone, so 0x11 and 0x14 give false.
    return algorithm->keyType == "RSA";
}
