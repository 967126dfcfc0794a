/*
 * Reads the card's key listing through piv_listKeys and turns each byte the card reports into a
 * display name. The names come from lookup tables built once from the device's algorithm, origin
 * and policy tables. readPivKeyList produces the PivKeyList; resultText and resultJson only format
 * it and share one table of certificate state names. A byte without a table entry is shown as
 * unknown with its hex value, so an unexpected code never makes the listing fail.
 */
#include "commands/piv/PivKeyList.h"

#include "app/KeyManagementError.h"
#include "device/piv/Piv.h"
#include "device/piv/PivTables.h"
#include "encoding/Hex.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace {

using Names = std::vector<std::pair<std::string_view, uint8_t>>;

// Linear search by value, where the first entry holding the byte wins, so a value that appears
// twice in a table always shows the earlier name.
std::string nameOf(const Names& names, uint8_t value) {
    const auto found = std::find_if(names.begin(), names.end(),
                                    [&](const auto& entry) { return entry.second == value; });
    if (found == names.end()) {
        return "unknown (0x" + byteToHex(value) + ")";
    }
    return std::string(found->first);
}

// A policy table without its "default": the card reports the policy in force, 01 to 03.
template <size_t Count>
Names policiesInForce(const std::array<std::pair<std::string_view, uint8_t>, Count>& table) {
    // Filtering is by name, and the remaining entries keep their table order.
    Names names;
    std::copy_if(table.begin(), table.end(), std::back_inserter(names),
                 [](const auto& entry) { return entry.first != "default"; });
    return names;
}

// Works for any table whose entries have name and id members; here these are the key algorithms
// and the management key algorithms.
template <typename Table> Names namesOf(const Table& table) {
    Names names;
    for (const auto& entry : table) {
        names.emplace_back(entry.name, entry.id);
    }
    return names;
}

// A function-local static, built on the first call and shared by every entry after that.
const Names& originNames() {
    static const Names names{{"generated", pivKeyGenerated}, {"imported", pivKeyImported}};
    return names;
}

// Any state other than NONE and MATCHES, including an unlisted value, is shown as a mismatch.
PivKeyEntry::Certificate certificateFit(uint8_t state) {
    switch (state) {
    case PIV_CERTIFICATE_NONE:
        return PivKeyEntry::Certificate::none;
    case PIV_CERTIFICATE_MATCHES:
        return PivKeyEntry::Certificate::matches;
    default:
        return PivKeyEntry::Certificate::mismatch;
    }
}

// How the text and the JSON document name each state.
struct CertificateNames {
    PivKeyEntry::Certificate fit;
    std::string_view text;
    std::string_view json;
};

const CertificateNames& certificateNames(PivKeyEntry::Certificate fit) {
    static const std::array<CertificateNames, 3> names{{
        {PivKeyEntry::Certificate::none, "none", "none"},
        {PivKeyEntry::Certificate::matches, "matches the key", "matches"},
        {PivKeyEntry::Certificate::mismatch, "does not match the key", "mismatch"},
    }};
    // The result is dereferenced without an end check, so every Certificate enumerator needs a row
    // in the table above; a new enumerator without a row would dereference end().
    return *std::find_if(names.begin(), names.end(),
                         [fit](const CertificateNames& entry) { return entry.fit == fit; });
}

PivKeyEntry entryOf(const PivKeyMetadata& key) {
    // These statics are built on the first call, so the tables are converted once per process
    // rather than once per slot.
    static const Names algorithms = namesOf(pivAlgorithms);
    static const Names pinPolicies = policiesInForce(pivPinPolicyNames);
    static const Names touchPolicies = policiesInForce(pivTouchPolicyNames);
    return {key.slot,
            nameOf(algorithms, key.algorithm),
            nameOf(originNames(), key.origin),
            nameOf(pinPolicies, key.pinPolicy),
            nameOf(touchPolicies, key.touchPolicy),
            certificateFit(key.certificate)};
}

} // namespace

std::optional<PivKeyList> readPivKeyList(const std::string& readerName) {
    // Value-initialized, so any field the library leaves untouched reads as zero.
    PivKeyListing listing{};
    // A failed read throws here, before metadataReported is consulted, so a failure is never
    // mistaken for a card without metadata.
    throwOnError(piv_listKeys(readerName.c_str(), &listing));
    if (listing.metadataReported == 0) {
        return std::nullopt;
    }
    static const Names managementAlgorithms = namesOf(pivManagementKeyAlgorithms);
    PivKeyList list;
    list.managementKey = {nameOf(managementAlgorithms, listing.managementKeyAlgorithm),
                          listing.managementKeyIsDefault != 0};
    // The clamp means at most pivKeySlotCount entries of listing.keys are read, however large the
    // reported keyCount is.
    const uint64_t count = std::min<uint64_t>(listing.keyCount, pivKeySlotCount);
    for (uint64_t i = 0; i < count; ++i) {
        list.keys.push_back(entryOf(listing.keys[i]));
    }
    return list;
}

// For example, an AES256 default key and one slot give "Management key:\tAES256, default\n"
// followed by a "Slot: " line and five tab-indented lines for that slot.
std::string resultText(const PivKeyList& list) {
    std::string text = "Management key:\t" + list.managementKey.algorithm +
                       (list.managementKey.isDefault ? ", default" : "") + "\n";
    for (const PivKeyEntry& key : list.keys) {
        text += "Slot: " + byteToHex(key.slot) + "\n";
        text += "\tAlgorithm: " + key.algorithm + "\n";
        text += "\tOrigin: " + key.origin + "\n";
        text += "\tPIN policy: " + key.pinPolicy + "\n";
        text += "\tTouch policy: " + key.touchPolicy + "\n";
        text += "\tCertificate: " + std::string(certificateNames(key.certificate).text) + "\n";
    }
    return text;
}

// The JSON uses the short certificate names and a boolean for the default flag, while the text
// uses the longer phrases.
JsonDocument resultJson(const PivKeyList& list) {
    JsonDocument slots = JsonDocument::array();
    for (const PivKeyEntry& key : list.keys) {
        slots.push_back({{"slot", byteToHex(key.slot)},
                         {"algorithm", key.algorithm},
                         {"origin", key.origin},
                         {"pin_policy", key.pinPolicy},
                         {"touch_policy", key.touchPolicy},
                         {"certificate", std::string(certificateNames(key.certificate).json)}});
    }
    return {
        {"management_key",
         {{"algorithm", list.managementKey.algorithm}, {"default", list.managementKey.isDefault}}},
        {"slots", std::move(slots)}};
}
