/*
 * Runs the totp actions against the reader named by readerName. Each action calls one totp_
 * function and hands its status to throwOnError. It then either shows a result struct through show
 * or prints a success line and returns 0. The actions that produce codes read the clock once and
 * use that one instant both in the request to the card and in totpCodeValidity. This keeps the
 * printed remaining seconds consistent with the code. PIN-using calls fill remainingTries, which
 * starts at -1, and pass it to throwOnError together with the status.
 */
#include "commands/otp/TotpCommand.h"

#include "app/KeyManagementError.h"
#include "app/Output.h"
#include "commands/ReaderOption.h"
#include "commands/SizedRead.h"
#include "commands/otp/OtpResults.h"
#include "device/otp/Totp.h"
#include "device/transport/QuenlixKeyError.h"

#include <chrono>
#include <iostream>

namespace {

// Whole seconds of the system clock since its epoch; duration_cast drops the fraction of the
// current second.
uint64_t secondsSinceEpoch() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
}

} // namespace

int32_t TotpCommand::showInfo() {
    // The version text is read through readSizedText, which calls totp_getVersion with a buffer
    // and its length.
    const std::string version = readSizedText<size_t>([this](char* buffer, size_t* length) {
        return totp_getVersion(readerName.c_str(), buffer, length);
    });
    int32_t slotCount = 0;
    throwOnError(totp_getMaxSlots(readerName.c_str(), &slotCount));
    return show(TotpInfoResult{version, slotCount});
}

int32_t TotpCommand::showPinInfo() {
    int32_t maxTries = 0;
    int32_t triesLeft = 0;
    int32_t pinSet = 0;
    throwOnError(totp_getPinInfo(readerName.c_str(), &maxTries, &triesLeft, &pinSet));
    return show(TotpPinInfoResult{pinSet, triesLeft, maxTries});
}

int32_t TotpCommand::listSlots() {
    int32_t slotCount = 0;
    throwOnError(totp_getMaxSlots(readerName.c_str(), &slotCount));
    // The configured slot numbers come first, and each slot's details are fetched separately
    // below.
    const std::vector<uint8_t> slots =
        readSized<uint8_t, size_t>([this](uint8_t* buffer, size_t* length) {
            return totp_listSlots(readerName.c_str(), buffer, length);
        });
    // The counts are known before any details are read. listing is appended to in place after
    // output was built from it, and output.update() is called once before the loop and again after
    // each slot.
    TotpSlotListResult listing{.configured = slots.size(), .total = slotCount};
    ResultOutput<TotpSlotListResult> output = showAsBuilt(listing);
    output.update();
    for (uint8_t slot : slots) {
        TotpSlotInfo info;
        // A failure on any slot throws from inside the loop, after the earlier slots were already
        // passed to update().
        throwOnError(totp_getSlotInfo(readerName.c_str(), slot, &info));
        listing.slots.push_back({slot, info.account, info.issuer, info.pinProtected});
        output.update();
    }
    return output.finish();
}

int32_t TotpCommand::listCodes() {
    const uint64_t now = secondsSinceEpoch();
    // The buffer is sized to the most slots the call can list; count goes in as that capacity and
    // comes back as the number filled.
    std::vector<TotpListedCode> listed(totpMaximumListedSlots);
    size_t count = listed.size();
    int32_t remainingTries = -1;
    const int32_t result =
        totp_listCodes(readerName.c_str(), now, pin.empty() ? nullptr : pin.c_str(), listed.data(),
                       &count, &remainingTries);
    throwOnError(result, remainingTries);
    // Shrinks the buffer to the entries the card filled.
    listed.resize(count);
    TotpCodeListResult codes;
    for (const TotpListedCode& entry : listed) {
        TotpListedCodeEntry shown{.slot = entry.slot,
                                  .account = entry.info.account,
                                  .issuer = entry.info.issuer,
                                  .pinProtected = entry.info.pinProtected};
        // When no code was generated, code and expiresIn stay unset; the output shows
        // PIN-PROTECTED in text and null in JSON.
        if (entry.generated) {
            shown.code = entry.code.code;
            shown.expiresIn = totpCodeValidity(now, entry.code);
        }
        codes.codes.push_back(shown);
    }
    return show(codes);
}

int32_t TotpCommand::reset() {
    throwOnError(totp_reset(readerName.c_str()));
    std::cout << "Successfully reset the TOTP applet" << std::endl;
    return 0;
}

int32_t TotpCommand::resetPin() {
    throwOnError(totp_resetPin(readerName.c_str()));
    std::cout << "Successfully reset the TOTP generation PIN" << std::endl;
    return 0;
}

int32_t TotpCommand::setPin() {
    int32_t remainingTries = -1;
    // Setting passes no old PIN and false; changePin passes pin and true to the same call.
    const int32_t result =
        totp_setPin(readerName.c_str(), nullptr, newPin.c_str(), false, &remainingTries);
    throwOnError(result, remainingTries);
    std::cout << "Successfully set PIN" << std::endl;
    return 0;
}

int32_t TotpCommand::changePin() {
    int32_t remainingTries = -1;
    const int32_t result =
        totp_setPin(readerName.c_str(), pin.c_str(), newPin.c_str(), true, &remainingTries);
    throwOnError(result, remainingTries);
    std::cout << "Successfully changed PIN" << std::endl;
    return 0;
}

int32_t TotpCommand::configureSlot() {
    // slotIndex keeps totpFirstFreeSlot when no --slot-index was given. slot is passed by address,
    // and the success line prints it as totp_configureSlot left it.
    uint8_t slot = static_cast<uint8_t>(slotIndex);
    // --pin-protected is a flag, so only its presence is read.
    const bool pinProtected = app->get_option("--pin-protected")->count() > 0;
    throwOnError(totp_configureSlot(readerName.c_str(), &slot, static_cast<uint8_t>(hashAlgorithm),
                                    static_cast<uint8_t>(digits), 0, static_cast<uint32_t>(period),
                                    key.c_str(), account.c_str(), issuer.c_str(), pinProtected));
    // The cast prints the uint8_t as a number rather than as a character.
    std::cout << "Successfully configured TOTP slot #" << static_cast<int>(slot) << std::endl;
    return 0;
}

int32_t TotpCommand::clearSlot() {
    throwOnError(totp_clearSlot(readerName.c_str(), static_cast<uint8_t>(slotIndex)));
    std::cout << "Successfully cleared TOTP slot #" << slotIndex << std::endl;
    return 0;
}

int32_t TotpCommand::generateCode() {
    const uint64_t now = secondsSinceEpoch();
    TotpCode code;
    int32_t remainingTries = -1;
    const int32_t result =
        totp_generateCode(readerName.c_str(), static_cast<uint8_t>(slotIndex), now,
                          pin.empty() ? nullptr : pin.c_str(), &code, &remainingTries);
    // The card refuses a PIN-protected slot until its PIN was verified.
    if (result == QUENLIX_KEY_ERROR_ILLEGAL_STATE) {
        return reportFailure("Failed to generate TOTP code for slot #" + std::to_string(slotIndex) +
                             ", PIN has not been provided");
    }
    throwOnError(result, remainingTries);
    // The result names the slot as given and computes the expiry from the same now that was sent
    // to the card.
    return show(TotpCodeResult{slotIndex, code.code, totpCodeValidity(now, code)});
}
