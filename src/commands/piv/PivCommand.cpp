/*
 * Runs the credential actions of the piv command: card info, reset, PIN/PUK changes, management
 * key and retry settings. It also holds the helpers the other action files share to parse the slot
 * and to check or write the --output file. Each card call's status goes through throwOnError.
 * Credential changes first re-read the retry counter of the credential they verified, so a failure
 * can report how many tries are left.
 */
#include "commands/piv/PivCommand.h"

#include "app/KeyManagementError.h"
#include "commands/SizedRead.h"
#include "commands/piv/PivObjectRead.h"
#include "commands/piv/PivResults.h"
#include "crypto/Files.h"
#include "device/piv/Piv.h"

#include <iostream>

namespace {

using RetryQuery = int32_t (*)(const char*, int32_t*, int32_t*, int32_t*);

// The default-credential flag the query returns is read but dropped; only the total and remaining
// counts are kept.
PivRetries readRetries(const std::string& reader, RetryQuery query) {
    PivRetries state;
    int32_t isDefault = 0;
    throwOnError(query(reader.c_str(), &state.total, &state.remaining, &isDefault));
    return state;
}

// A credential change fails with the remaining tries of the credential that was verified,
// read in a session of its own.
void throwWithRemainingTries(int32_t result, const std::string& reader, RetryQuery query) {
    // The counter is read after every change, successful or not, and is passed to throwOnError
    // together with the change's result.
    const PivRetries state = readRetries(reader, query);
    throwOnError(result, state.remaining);
}

} // namespace

int32_t PivCommand::showInfo() {
    PivInfoResult info;
    // readSizedText supplies the buffer and size; the lambda only forwards them to the card call
    // for the version text.
    info.version = readSizedText<uint64_t>([this](char* buffer, uint64_t* size) {
        return piv_getVersion(readerName.c_str(), buffer, size);
    });
    throwOnError(piv_getSerialNumber(readerName.c_str(), &info.serialNumber));
    info.chuid = readPivObject(readerName, piv_getChuid);
    info.ccc = readPivObject(readerName, piv_getCcc);
    // PIN and PUK counters are each read through their own query.
    info.pin = readRetries(readerName, piv_getPinRetries);
    info.puk = readRetries(readerName, piv_getPukRetries);
    return show(info);
}

int32_t PivCommand::reset() {
    throwOnError(piv_reset(readerName.c_str()));
    std::cout << "Successfully reset device" << std::endl;
    return 0;
}

int32_t PivCommand::changePin() {
    const int32_t result = piv_changePin(readerName.c_str(), pin.c_str(), newPin.c_str());
    throwWithRemainingTries(result, readerName, piv_getPinRetries);
    std::cout << "Successfully changed PIN" << std::endl;
    return 0;
}

int32_t PivCommand::unblockPin() {
    const int32_t result = piv_unblockPin(readerName.c_str(), puk.c_str(), newPin.c_str());
    // Unblocking verifies the PUK, so the PUK counter is the one reported.
    throwWithRemainingTries(result, readerName, piv_getPukRetries);
    std::cout << "Successfully unblocked PIN" << std::endl;
    return 0;
}

int32_t PivCommand::changePuk() {
    const int32_t result = piv_changePuk(readerName.c_str(), puk.c_str(), newPuk.c_str());
    throwWithRemainingTries(result, readerName, piv_getPukRetries);
    std::cout << "Successfully changed PUK" << std::endl;
    return 0;
}

int32_t PivCommand::setManagementKey() {
    // Without --management-key-algorithm the key is set as it always has been.
    const bool algorithmGiven = app->get_option("--management-key-algorithm")->count() > 0;
    // The new algorithm is sent only when the option was given on the command line; its default
    // value alone selects the plain call.
    throwOnError(algorithmGiven
                     ? piv_setManagementKeyWithAlgorithm(
                           readerName.c_str(), managementKey.c_str(), newManagementKey.c_str(),
                           static_cast<uint8_t>(managementKeyAlgorithm))
                     : piv_setManagementKey(readerName.c_str(), managementKey.c_str(),
                                            newManagementKey.c_str()));
    std::cout << "Successfully changed management key" << std::endl;
    return 0;
}

int32_t PivCommand::configureRetries() {
    // The counts were checked by retryCountAsDecimal, so they are not negative when cast.
    throwOnError(piv_configureRetries(readerName.c_str(), managementKey.c_str(), pin.c_str(),
                                      static_cast<uint32_t>(pinRetries),
                                      static_cast<uint32_t>(pukRetries)));
    std::cout << "Successfully configured PIN and PUK retries" << std::endl;
    return 0;
}

uint8_t PivCommand::slotReference() const {
    // Parses the slot name as hex, e.g. "9A" gives 0x9A = 154. It relies on checkSlot having
    // accepted the name, because std::stoul throws on text that is not hex.
    return static_cast<uint8_t>(std::stoul(slot, nullptr, 16));
}

void PivCommand::checkOutput() const {
    // Only an --output given on the command line is checked.
    if (app->get_option("--output")->count() > 0) {
        checkWritable(outputPath);
    }
}

void PivCommand::deliver(const std::string& text, const std::string& successMessage) {
    if (app->get_option("--output")->count() > 0) {
        // With --output the text goes to the file and the success message names the path;
        // otherwise the text itself is printed.
        writeFile(outputPath, text);
        delivered();
        std::cout << successMessage << outputPath << std::endl;
    } else {
        std::cout << text << std::endl;
    }
}
