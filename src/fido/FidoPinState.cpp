/*
 * Reads whether an authenticator has a PIN and, if it does, how many tries remain, all inside one
 * withFidoDevice call.
 */
#include "fido/FidoPinState.h"

#include "fido/FidoDevice.h"
#include "fido/FidoResult.h"

#include <cstring>

namespace {

std::optional<bool> clientPinOption(fido_dev_t* device) {
    FidoCborInfoHandle info(requireAllocated(fido_cbor_info_new()));
    throwOnFidoError(fido_dev_get_cbor_info(device, info.get()));
    char** names = fido_cbor_info_options_name_ptr(info.get());
    const bool* values = fido_cbor_info_options_value_ptr(info.get());
    const size_t count = fido_cbor_info_options_len(info.get());
    // Null name or value arrays end the loop at once. The first option named clientPin decides,
    // and without one the result is nullopt.
    for (size_t i = 0; names != nullptr && values != nullptr && i < count; ++i) {
        if (names[i] != nullptr && std::strcmp(names[i], "clientPin") == 0) {
            return values[i];
        }
    }
    return std::nullopt;
}

} // namespace

FidoPinState fidoReadPinState(const std::string& path) {
    return withFidoDevice(path, [](fido_dev_t* device) {
        FidoPinState state;
        state.clientPin = clientPinOption(device);
        // Retries are asked only for a true clientPin; an absent or false one leaves retries
        // empty.
        if (state.clientPin.value_or(false)) {
            int retries = 0;
            throwOnFidoError(fido_dev_get_retry_count(device, &retries));
            state.retries = static_cast<int32_t>(retries);
        }
        return state;
    });
}
