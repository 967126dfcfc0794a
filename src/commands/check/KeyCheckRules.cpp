/*
 * Judges the plain state values gathered for "check" and appends findings and notes to one
 * KeyCheckResult. checkPiv runs the credential, key-metadata and certificate-date rules in turn.
 * checkTotp and checkFido each judge one PIN. State the card did not report produces a note rather
 * than a finding, so an unchecked item is never silently clean. Each fix is a command line in
 * which secrets stand as "-", and it is empty when no command can help.
 */
#include "commands/check/KeyCheckRules.h"

#include "encoding/Hex.h"

#include <algorithm>

namespace {

// Converts the `--days` window to seconds for comparison with certificate times.
constexpr int64_t secondsPerDay = 86400;

constexpr const char* changePinFix = "quenlix-key piv --change-pin - --pin -";
constexpr const char* changePukFix = "quenlix-key piv --change-puk - --puk -";
constexpr const char* changeManagementKeyFix =
    "quenlix-key piv --set-management-key - --management-key -";
constexpr const char* unblockPinFix = "quenlix-key piv --unblock-pin - --puk -";
// The card resets its PIV function only while PIN and PUK are both blocked.
constexpr const char* resetPivFix = "quenlix-key piv --reset";

// Slots appear in messages and fix commands as hex.
std::string slotText(uint8_t slot) {
    return byteToHex(slot);
}

// For example, "PIV PIN", 2 and 3 give "The PIV PIN has 2 of 3 retries left".
std::string retriesLeft(const std::string& credential, int32_t left, int32_t total) {
    return "The " + credential + " has " + std::to_string(left) + " of " + std::to_string(total) +
           " retries left";
}

bool blocked(const PivCredentialState& credential) {
    // A count of -1 from a card that gave none is neither blocked nor low.
    return credential.remainingRetries == 0;
}

bool retriesLow(const PivCredentialState& credential) {
    // Strictly between zero and the full count. With a total of 3, a remaining count of 2 or 1 is
    // low, while 3 or 0 is not. A blocked credential is therefore never also reported as low.
    return credential.remainingRetries > 0 && credential.remainingRetries < credential.totalRetries;
}

void checkCredentials(const PivCheckState& state, KeyCheckResult& result) {
    // Both credentials are needed; if either is missing, neither is judged.
    if (!state.pin || !state.puk) {
        result.notes.push_back("The PIV function does not report the state of its PIN and PUK; "
                               "their defaults and retries were not checked");
        return;
    }
    const PivCredentialState& pin = *state.pin;
    const PivCredentialState& puk = *state.puk;
    auto& findings = result.findings;
    if (pin.isDefault) {
        findings.push_back(
            {CheckId::pivDefaultPin, {}, "The PIV PIN is the default PIN", changePinFix});
    }
    if (puk.isDefault) {
        findings.push_back(
            {CheckId::pivDefaultPuk, {}, "The PIV PUK is the default PUK", changePukFix});
    }
    // Blocked PIN and PUK together allow only a reset, which then becomes the fix for both.
    const bool bothBlocked = blocked(pin) && blocked(puk);
    // With the PUK still working, a blocked PIN is unblocked with it.
    if (blocked(pin)) {
        findings.push_back({CheckId::pivPinBlocked,
                            {},
                            "The PIV PIN is blocked",
                            bothBlocked ? resetPivFix : unblockPinFix});
    }
    if (blocked(puk)) {
        // While the PIN works, nothing can lift a blocked PUK.
        findings.push_back(
            {CheckId::pivPukBlocked, {}, "The PIV PUK is blocked", bothBlocked ? resetPivFix : ""});
    }
    if (retriesLow(pin)) {
        findings.push_back({CheckId::pivPinRetriesLow,
                            {},
                            retriesLeft("PIV PIN", pin.remainingRetries, pin.totalRetries),
                            ""});
    }
    if (retriesLow(puk)) {
        findings.push_back({CheckId::pivPukRetriesLow,
                            {},
                            retriesLeft("PIV PUK", puk.remainingRetries, puk.totalRetries),
                            ""});
    }
}

void checkKeys(const PivCheckState& state, KeyCheckResult& result) {
    // Without key metadata, the certificate-to-key checks below are skipped as well, but checkPiv
    // still checks the dates.
    if (!state.keys) {
        result.notes.push_back(
            "The PIV function does not report the metadata of its keys; the default management "
            "key and whether the certificates belong to their slots' keys were not checked");
        return;
    }
    if (state.keys->managementKeyIsDefault) {
        result.findings.push_back({CheckId::pivDefaultManagementKey,
                                   {},
                                   "The PIV management key is the default management key",
                                   changeManagementKeyFix});
    }
    // The same delete command serves both the mismatch and the certificate-without-key findings.
    const std::string deleteFix = "quenlix-key piv --delete-certificate ";
    for (const PivSlotKey& key : state.keys->keys) {
        if (key.certificateDiffers) {
            const std::string slot = slotText(key.slot);
            result.findings.push_back(
                {CheckId::pivCertificateMismatch, key.slot,
                 "The certificate in slot " + slot + " does not belong to the slot's key",
                 deleteFix + slot + " --management-key -"});
        }
    }
    // A readable certificate whose slot has no key in the metadata gets a finding; slots are
    // matched by value.
    for (const PivCertificateDates& certificate : state.certificates) {
        const bool hasKey =
            std::any_of(state.keys->keys.begin(), state.keys->keys.end(),
                        [&](const PivSlotKey& key) { return key.slot == certificate.slot; });
        if (!hasKey) {
            const std::string slot = slotText(certificate.slot);
            result.findings.push_back(
                {CheckId::pivCertificateWithoutKey, certificate.slot,
                 "The certificate in slot " + slot + " has no key in its slot",
                 deleteFix + slot + " --management-key -"});
        }
    }
}

void checkDates(const PivCertificateDates& certificate, int64_t now, int32_t days,
                KeyCheckResult& result) {
    const std::string slot = slotText(certificate.slot);
    const std::string subject = "The certificate in slot " + slot;
    // Built before the date check because both the expired and the expiring findings use it.
    const std::string renewFix =
        "quenlix-key piv --import-certificate " + slot + " --input FILE --management-key -";
    // If either date could not be read, no date finding is made, only a note.
    if (!certificate.notBefore || !certificate.notAfter) {
        result.notes.push_back("The validity of the certificate in slot " + slot +
                               " could not be read; its dates were not checked");
        return;
    }
    // Expired means strictly before now. A certificate ending exactly now counts as expiring,
    // because 0 is within the window.
    if (*certificate.notAfter < now) {
        result.findings.push_back({CheckId::pivCertificateExpired, certificate.slot,
                                   subject + " expired at " + certificate.notAfterText, renewFix});
    } else if (*certificate.notAfter - now <= int64_t{days} * secondsPerDay) {
        result.findings.push_back({CheckId::pivCertificateExpiring, certificate.slot,
                                   subject + " expires at " + certificate.notAfterText, renewFix});
    }
    // Checked apart from expiry, so it can accompany an expiring or expired finding.
    if (*certificate.notBefore > now) {
        result.findings.push_back({CheckId::pivCertificateNotYetValid, certificate.slot,
                                   subject + " is not valid before " + certificate.notBeforeText,
                                   ""});
    }
}

} // namespace

void checkPiv(const PivCheckState& state, int64_t now, int32_t days, KeyCheckResult& result) {
    // The rules run in this order, but the report order comes from sortFindings.
    checkCredentials(state, result);
    checkKeys(state, result);
    for (const PivCertificateDates& certificate : state.certificates) {
        checkDates(certificate, now, days, result);
    }
}

void checkTotp(const TotpPinState& state, KeyCheckResult& result) {
    // With no TOTP PIN set there is nothing to judge, and no note is added either.
    if (!state.pinSet) {
        return;
    }
    if (state.triesLeft == 0) {
        result.findings.push_back({CheckId::totpPinBlocked,
                                   {},
                                   "The TOTP PIN is blocked",
                                   "quenlix-key totp --reset-pin"});
    } else if (state.triesLeft < state.maxTries) {
        result.findings.push_back({CheckId::totpPinRetriesLow,
                                   {},
                                   retriesLeft("TOTP PIN", state.triesLeft, state.maxTries),
                                   ""});
    }
}

void checkFido(const FidoPinState& state, KeyCheckResult& result) {
    // An empty clientPin means the authenticator has no PIN support, and false means it supports a
    // PIN that is not set.
    if (!state.clientPin) {
        result.notes.push_back("The FIDO2 authenticator does not support a PIN");
        return;
    }
    if (!*state.clientPin) {
        result.findings.push_back({CheckId::fidoNoPin,
                                   {},
                                   "The FIDO2 authenticator has no PIN",
                                   "quenlix-key fido --set-pin -"});
        return;
    }
    // An unknown retry count yields no retry finding.
    if (!state.retries) {
        return;
    }
    if (*state.retries == 0) {
        // Only a reset, which erases the credentials, makes the authenticator usable again.
        result.findings.push_back(
            {CheckId::fidoPinBlocked, {}, "The FIDO2 PIN is blocked", "quenlix-key fido --reset"});
    } else if (*state.retries < fidoFullPinRetries) {
        result.findings.push_back({CheckId::fidoPinRetriesLow,
                                   {},
                                   retriesLeft("FIDO2 PIN", *state.retries, fidoFullPinRetries),
                                   ""});
    }
}
