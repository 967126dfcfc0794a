/*
 * Registers a subcommand, finds which of its action options were given, and runs the handler of
 * the single one after prepareOutput has checked --json against every given action. actionOptions,
 * actionHandlers and actionJson are parallel, with one entry per registered row, so a position
 * found in one indexes the others. Secret texts are recorded by address and wiped in place.
 */
#include "app/Command.h"

#include "app/JoinStrings.h"
#include "app/Output.h"
#include "app/SecretWiping.h"
#include "device/transport/PcscFailure.h"

Command::Command(CLI::App& root, const std::string& name, const std::string& description)
    : app(root.add_subcommand(name, description)) {}

std::vector<size_t> Command::givenPositions() const {
    std::vector<size_t> given;
    for (size_t position = 0; position < actionOptions.size(); ++position) {
        // An option given more than once still yields its position only once.
        if (app->get_option(actionOptions[position])->count() > 0) {
            given.push_back(position);
        }
    }
    return given;
}

std::vector<std::string> Command::givenActions() const {
    std::vector<std::string> names;
    for (size_t position : givenPositions()) {
        names.push_back(actionOptions[position]);
    }
    return names;
}

std::optional<size_t> Command::requireOneAction() const {
    const std::vector<size_t> given = givenPositions();
    // No action and several actions are refused alike; with -l and -g both given, given holds two
    // positions and nothing runs.
    if (given.size() != 1) {
        reportFailure("Exactly 1 option from [" + joinStrings(actionOptions, ",") +
                      "] is required");
        return std::nullopt;
    }
    return given.front();
}

int32_t Command::runAction(size_t action) const {
    return actionHandlers.at(action)();
}

void Command::addJsonOption() {
    app->add_flag("--json", jsonOutput, "Print the result as one JSON object on standard output");
}

void Command::prepareOutput() const {
    if (!jsonOutput) {
        return;
    }
    // Each given action is checked, so a single refusing action fails the command line before the
    // command runs.
    for (size_t position : givenPositions()) {
        const JsonSupport& support = actionJson.at(position);
        if (!support.printsJson) {
            throw CLI::ExcludesError("--json", actionOptions[position]);
        }
        if (support.refusedWith != nullptr && app->get_option(support.refusedWith)->count() > 0) {
            throw CLI::ExcludesError("--json",
                                     actionOptions[position] + " with " + support.refusedWith);
        }
    }
    // Standard output carries the document alone.
    sendPcscFailuresToStandardError(true);
}

CLI::Option* Command::addFlag(const std::string& names, const std::string& description) {
    return app->add_flag(names, description);
}

void Command::holdsSecrets(std::initializer_list<std::string*> texts) {
    secretTexts.insert(secretTexts.end(), texts.begin(), texts.end());
}

void Command::wipeSecrets() {
    for (std::string* text : secretTexts) {
        wipeText(*text);
    }
}
