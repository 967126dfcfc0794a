/*
 * Reads an authenticator's PIN policy and configuration from its getInfo answer, and sends three
 * configuration changes, each inside withFidoDevice for the device at a path. settingsOf copies
 * the numeric fields from the libfido2 info object and looks up named options through optionValue,
 * which scans the info's parallel name and value arrays. The setters return the libfido2 code out
 * of the lambda and turn it into an exception only after withFidoDevice has returned.
 */
#include "fido/FidoSettings.h"

#include "fido/FidoDevice.h"
#include "fido/FidoResult.h"

#include <fido/config.h>
#include <string_view>

namespace {

// The value of a getInfo option; none when the authenticator does not list it.
std::optional<bool> optionValue(const fido_cbor_info_t* info, std::string_view name) {
    char** names = fido_cbor_info_options_name_ptr(info);
    const bool* values = fido_cbor_info_options_value_ptr(info);
    // If either array is missing, no option is reported, so every lookup yields none.
    if (names == nullptr || values == nullptr) {
        return std::nullopt;
    }
    for (size_t i = 0; i < fido_cbor_info_options_len(info); ++i) {
        // Names and values share the index i; a null name is skipped, and the first matching name
        // wins.
        if (names[i] != nullptr && name == names[i]) {
            return values[i];
        }
    }
    return std::nullopt;
}

FidoSettings settingsOf(const fido_cbor_info_t* info) {
    FidoSettings settings;
    settings.minPinLength = fido_cbor_info_minpinlen(info);
    settings.forcePinChange = fido_cbor_info_new_pin_required(info);
    settings.alwaysUv = optionValue(info, "alwaysUv");
    settings.enterpriseAttestation = optionValue(info, "ep");
    // libfido2 gives -1 when the authenticator does not report the number.
    const int64_t remaining = fido_cbor_info_rk_remaining(info);
    // A negative count, such as -1, leaves the optional empty rather than storing a number.
    if (remaining >= 0) {
        settings.remainingDiscoverableCredentials = remaining;
    }
    // An unlisted authnrCfg counts as unsupported, while an unlisted alwaysUv or ep stays none.
    settings.configSupported = optionValue(info, "authnrCfg").value_or(false);
    return settings;
}

} // namespace

FidoSettings fidoGetSettings(const std::string& path) {
    return withFidoDevice(path, [](fido_dev_t* device) {
        FidoCborInfoHandle info(requireAllocated(fido_cbor_info_new()));
        // A failed getInfo throws here, so settingsOf only reads an info that was filled in.
        throwOnFidoError(fido_dev_get_cbor_info(device, info.get()));
        return settingsOf(info.get());
    });
}

// As the other operations that change the device, these report their result once the device
// has been closed again.

void fidoSetMinPinLength(const std::string& path, size_t length, const std::string& pin) {
    throwOnFidoError(withFidoDevice(path, [length, &pin](fido_dev_t* device) {
        return fido_dev_set_pin_minlen(device, length, pin.c_str());
    }));
}

void fidoForcePinChange(const std::string& path, const std::string& pin) {
    throwOnFidoError(withFidoDevice(path, [&pin](fido_dev_t* device) {
        return fido_dev_force_pin_change(device, pin.c_str());
    }));
}

void fidoToggleAlwaysUv(const std::string& path, const std::string& pin) {
    throwOnFidoError(withFidoDevice(path, [&pin](fido_dev_t* device) {
        return fido_dev_toggle_always_uv(device, pin.c_str());
    }));
}
