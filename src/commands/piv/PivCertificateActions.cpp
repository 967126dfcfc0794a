/*
 * Runs the certificate and identity-object actions of the piv command. Each writing action passes
 * the management key to the card and turns a failing result into an exception. Import and delete
 * then refresh the card's Key History object. Setting the CCC or CHUID reads the object back, so
 * the printed value is the one the card now holds.
 */
#include "app/KeyManagementError.h"
#include "commands/piv/PivCertificateEntry.h"
#include "commands/piv/PivCommand.h"
#include "commands/piv/PivObjectRead.h"
#include "commands/piv/PivResults.h"
#include "crypto/Files.h"
#include "device/piv/Piv.h"
#include "device/transport/QuenlixKeyError.h"
#include "encoding/Hex.h"

#include <iostream>

namespace {

// A card without a Key History object keeps no history of its retired slots; the certificate
// change itself has been made and is not reported as a failure.
void updateKeyHistory(const std::string& readerName, const std::string& managementKey) {
    // Only a missing Key History object is ignored; any other failure throws, even though the
    // certificate change has already been made.
    const int32_t result = piv_updateKeyHistory(readerName.c_str(), managementKey.c_str());
    if (result != QUENLIX_KEY_ERROR_NOT_FOUND) {
        throwOnError(result);
    }
}

} // namespace

int32_t PivCommand::listCertificates() {
    return show(PivCertificateListResult{listCertificateEntries(readerName)});
}

int32_t PivCommand::importCertificate() {
    const SecretBytes certificateFile = readFile(inputPath);
    throwOnError(piv_importCertificate(readerName.c_str(), managementKey.c_str(), slotReference(),
                                       certificateFile.data(), certificateFile.size()));
    // Runs only after the import succeeded, because throwOnError leaves the method before this
    // point otherwise.
    updateKeyHistory(readerName, managementKey);
    std::cout << "Successfully imported certificate" << std::endl;
    return 0;
}

int32_t PivCommand::readCertificate() {
    // Checked before the card is read, so an unwritable --output path fails without touching the
    // card.
    checkOutput();
    PivCertificateResult read{readCertificateEntry(readerName, slotReference())};
    // With --output only the PEM is written; without it the whole entry goes through show, as text
    // or JSON.
    if (app->get_option("--output")->count() > 0) {
        deliver(read.entry.pem, "Successfully exported certificate to ");
        return 0;
    }
    return show(read);
}

int32_t PivCommand::deleteCertificate() {
    throwOnError(piv_deleteCertificate(readerName.c_str(), managementKey.c_str(), slotReference()));
    updateKeyHistory(readerName, managementKey);
    std::cout << "Successfully deleted certificate" << std::endl;
    return 0;
}

int32_t PivCommand::setCcc() {
    throwOnError(piv_setCcc(readerName.c_str(), managementKey.c_str()));
    // The value comes from a fresh read, not from the set call, and is printed as hex.
    const std::vector<uint8_t> ccc = readPivObject(readerName, piv_getCcc);
    std::cout << "Successfully set card capability container to " << hexText(ccc) << std::endl;
    return 0;
}

int32_t PivCommand::setChuid() {
    throwOnError(piv_setChuid(readerName.c_str(), managementKey.c_str()));
    const std::vector<uint8_t> chuid = readPivObject(readerName, piv_getChuid);
    std::cout << "Successfully set card holder unique identifier to " << hexText(chuid)
              << std::endl;
    return 0;
}
