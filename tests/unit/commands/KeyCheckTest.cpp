/*
 * Tests the rules that turn the gathered state of a key's PIV, TOTP and FIDO2 functions into
 * findings and notes. A finding is a check id with an optional slot and a fix; a note is added for
 * state that could not be read. Each PIV case starts from cleanPiv, which gives nothing, and
 * changes one thing through pivWith, so every finding comes from that change. The last test checks
 * the order sortFindings produces and the exit code that checkExitCode derives from the findings.
 */
#include "commands/check/KeyCheckRules.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using Found = std::vector<std::pair<CheckId, std::optional<uint8_t>>>;

// A fixed clock lets certificate bounds be set to the exact second around it.
constexpr int64_t now = 1'800'000'000;
constexpr int64_t day = 86400;

Found found(const KeyCheckResult& result) {
    Found ids;
    for (const CheckFinding& finding : result.findings) {
        ids.emplace_back(finding.id, finding.slot);
    }
    return ids;
}

// A PIV function with nothing to report: changed credentials with all their tries, the key in
// 9A and its own certificate, valid for a year.
PivCheckState cleanPiv() {
    PivCheckState state;
    state.pin = PivCredentialState{3, 3, false};
    state.puk = PivCredentialState{3, 3, false};
    state.keys = PivKeysState{false, {{0x9A, false}}};
    state.certificates = {{0x9A, now - day, now + 365 * day, "", ""}};
    return state;
}

PivCheckState pivWith(const std::function<void(PivCheckState&)>& change) {
    PivCheckState state = cleanPiv();
    change(state);
    return state;
}

} // namespace

TEST(KeyCheck, EachStateGivesItsFindingsOrNotes) {
    using enum CheckId;
    // days is the --days expiry window; it is 30 unless a case passes another value.
    const auto piv = [](const std::function<void(PivCheckState&)>& change, int32_t days = 30) {
        return [=](KeyCheckResult& result) { checkPiv(pivWith(change), now, days, result); };
    };
    const auto certificate = [](int64_t notBefore, int64_t notAfter) {
        return [=](PivCheckState& state) {
            state.certificates[0] = {0x9A, notBefore, notAfter, "", ""};
        };
    };
    const auto totp = [](TotpPinState state) {
        return [=](KeyCheckResult& result) { checkTotp(state, result); };
    };
    const auto fido = [](FidoPinState state) {
        return [=](KeyCheckResult& result) { checkFido(state, result); };
    };
    // Certificate bounds are inclusive. A notAfter equal to now, or to now plus the window, warns
    // as expiring, and one second later does not. A notBefore equal to now is valid, and one
    // second later is not yet valid. An empty optional gives a note, while a credential state that
    // is present but has no counts gives neither a finding nor a note.
    const struct {
        const char* name;
        std::function<void(KeyCheckResult&)> check;
        Found findings;
        size_t notes;
    } cases[] = {
        {"clean PIV", piv([](PivCheckState&) {}), {}, 0},
        {"defaults",
         piv([](PivCheckState& s) {
             s.pin->isDefault = s.puk->isDefault = s.keys->managementKeyIsDefault = true;
         }),
         {{pivDefaultPin, {}}, {pivDefaultPuk, {}}, {pivDefaultManagementKey, {}}},
         0},
        {"one PIN try spent",
         piv([](PivCheckState& s) { s.pin->remainingRetries = 2; }),
         {{pivPinRetriesLow, {}}},
         0},
        {"PUK blocked",
         piv([](PivCheckState& s) { s.puk->remainingRetries = 0; }),
         {{pivPukBlocked, {}}},
         0},
        {"no retry counts",
         piv([](PivCheckState& s) { s.pin = s.puk = PivCredentialState{}; }),
         {},
         0},
        {"no PIN metadata", piv([](PivCheckState& s) { s.pin.reset(); }), {}, 1},
        {"expired a second ago",
         piv(certificate(now - day, now - 1)),
         {{pivCertificateExpired, 0x9A}},
         0},
        {"expires now", piv(certificate(now - day, now)), {{pivCertificateExpiring, 0x9A}}, 0},
        {"expires at the end of --days",
         piv(certificate(now - day, now + 5 * day), 5),
         {{pivCertificateExpiring, 0x9A}},
         0},
        {"expires a second later", piv(certificate(now - day, now + 5 * day + 1), 5), {}, 0},
        {"valid in a second",
         piv(certificate(now + 1, now + 365 * day)),
         {{pivCertificateNotYetValid, 0x9A}},
         0},
        {"valid from now", piv(certificate(now, now + 365 * day)), {}, 0},
        {"dates unreadable",
         piv([](PivCheckState& s) { s.certificates[0].notAfter.reset(); }),
         {},
         1},
        {"another key's certificate and one without a key",
         piv([](PivCheckState& s) {
             // The 9A key's certificate is marked as differing, and the added 0x85 certificate has
             // no key entry, so each is reported with its own slot.
             s.keys->keys[0].certificateDiffers = true;
             s.certificates.push_back({0x85, now - day, now + 365 * day, "", ""});
         }),
         {{pivCertificateMismatch, 0x9A}, {pivCertificateWithoutKey, 0x85}},
         0},
        {"no key metadata: dates only",
         piv([](PivCheckState& s) {
             // Without key metadata the key comparisons give way to a note, but certificate dates
             // are still judged.
             s.keys.reset();
             s.certificates.push_back({0x85, now - day, now - 1, "", ""});
         }),
         {{pivCertificateExpired, 0x85}},
         1},
        {"TOTP without PIN", totp({3, 0, false}), {}, 0},
        {"TOTP all tries", totp({3, 3, true}), {}, 0},
        {"TOTP one try left", totp({3, 1, true}), {{totpPinRetriesLow, {}}}, 0},
        {"TOTP blocked", totp({3, 0, true}), {{totpPinBlocked, {}}}, 0},
        {"FIDO2 without PIN support", fido({std::nullopt, std::nullopt}), {}, 1},
        {"FIDO2 without PIN", fido({false, std::nullopt}), {{fidoNoPin, {}}}, 0},
        {"FIDO2 all tries", fido({true, fidoFullPinRetries}), {}, 0},
        {"FIDO2 one try spent", fido({true, fidoFullPinRetries - 1}), {{fidoPinRetriesLow, {}}}, 0},
        {"FIDO2 blocked", fido({true, 0}), {{fidoPinBlocked, {}}}, 0},
    };
    for (const auto& c : cases) {
        KeyCheckResult result;
        c.check(result);
        EXPECT_EQ(found(result), c.findings) << c.name;
        EXPECT_EQ(result.notes.size(), c.notes) << c.name;
    }
}

TEST(KeyCheck, BlockedPinIsUnblockedWithThePukUnlessBothAreBlocked) {
    // When PUK tries remain, the blocked PIN's fix unblocks it with the PUK. When both are
    // blocked, each of the two findings carries the reset fix.
    const struct {
        int32_t pukLeft;
        std::vector<std::string> fixes;
    } cases[] = {
        {3, {"quenlix-key piv --unblock-pin - --puk -"}},
        {0, {"quenlix-key piv --reset", "quenlix-key piv --reset"}},
    };
    for (const auto& c : cases) {
        KeyCheckResult result;
        checkPiv(pivWith([&](PivCheckState& s) {
                     s.pin->remainingRetries = 0;
                     s.puk->remainingRetries = c.pukLeft;
                 }),
                 now, 30, result);
        std::vector<std::string> fixes;
        for (const CheckFinding& finding : result.findings) {
            fixes.push_back(finding.fix);
        }
        EXPECT_EQ(fixes, c.fixes) << c.pukLeft;
    }
}

TEST(KeyCheck, ProblemsComeBeforeWarningsInListOrderAndSlotTableOrder) {
    using enum CheckId;
    // Sorting puts the default PIN first and otherwise keeps check list order among ids. Slots
    // follow the slot table, so 9E comes before 82. The exit code is 0 with no findings, 1 for the
    // second set and 2 for the third.
    const struct {
        Found given;
        Found sorted;
        int32_t exitCode;
    } cases[] = {
        {{}, {}, 0},
        {{{fidoNoPin, {}}, {pivCertificateExpiring, 0x82}, {pivCertificateExpiring, 0x9E}},
         {{pivCertificateExpiring, 0x9E}, {pivCertificateExpiring, 0x82}, {fidoNoPin, {}}},
         1},
        {{{totpPinRetriesLow, {}},
          {totpPinBlocked, {}},
          {pivCertificateMismatch, 0x9C},
          {pivDefaultPin, {}},
          {pivCertificateMismatch, 0x9A}},
         {{pivDefaultPin, {}},
          {pivCertificateMismatch, 0x9A},
          {pivCertificateMismatch, 0x9C},
          {totpPinBlocked, {}},
          {totpPinRetriesLow, {}}},
         2},
    };
    for (const auto& c : cases) {
        KeyCheckResult result;
        for (const auto& [id, slot] : c.given) {
            // The two text fields stay empty because only id and slot decide the order and the
            // exit code.
            result.findings.push_back({id, slot, "", ""});
        }
        sortFindings(result.findings);
        EXPECT_EQ(found(result), c.sorted);
        EXPECT_EQ(checkExitCode(result), c.exitCode);
    }
}
