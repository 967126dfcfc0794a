/*
 * Turns the CLI11 objects behind an Application into one ordered JSON document. describeInterface
 * walks the root app and then each command; describeOptions hands every option to describeOption,
 * which collects names, help, value facts, needs and excludes. Value sets are read back out of the
 * validators' description text through addValueSet, enclosed and wholeNumber. The kind of value is
 * taken from validator names that match valueKinds. ordered_json keeps keys in insertion order, so
 * the output follows the order of the code.
 */
#include "program/InterfaceDescription.h"

#include "app/ValueKind.h"
#include "crypto/SubjectAltNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Validators are reached by index only; CLI11 signals the end with OptionNotFound.
std::vector<CLI::Validator*> validatorsOf(CLI::Option& option) {
    std::vector<CLI::Validator*> validators;
    // The loop has no bound of its own; it ends only when CLI11 throws for the first missing
    // index.
    for (int index = 0;; ++index) {
        try {
            validators.push_back(option.get_validator(index));
        } catch (const CLI::OptionNotFound&) {
            return validators;
        }
    }
}

// A range this narrow is offered value by value.
constexpr long longestListedRange = 10;

// The text between the first `open` and the `close` after it, when there is one. (std::regex
// would do, but GCC 12 warns inside it in the sanitizer build.)
std::optional<std::string> enclosed(const std::string& text, char open, char close) {
    const size_t start = text.find(open);
    // If open is missing, end stays npos, so a missing open and a missing close both give none.
    // The close is searched only after the open, so "value in {a,b}" yields "a,b".
    const size_t end = start == std::string::npos ? start : text.find(close, start + 1);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(start + 1, end - start - 1);
}

std::optional<long> wholeNumber(const std::string& text) {
    long number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // A partial parse is refused, so "3 " or "3x" give none, while "-5" gives -5.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

// The values in "{a,b,c}" of a membership or mapping check's description ("value in {a,b}",
// "{a->1,b->2}"), or those of "[low - high]" of a range check.
void addValueSet(Json& described, const std::string& description) {
    if (const std::optional<std::string> members = enclosed(description, '{', '}')) {
        Json values = Json::array();
        size_t start = 0;
        // The test uses <= so that the member after the last comma is read. For "a,b->2", "a" and
        // then "b" are kept, because the mapping target is cut at "->". Empty members from ",," or
        // "{}" are skipped, so "{}" gives an empty values array.
        while (start <= members->size()) {
            const size_t end = std::min(members->find(',', start), members->size());
            std::string member = members->substr(start, end - start);
            member = member.substr(0, member.find("->"));
            if (!member.empty()) {
                values.push_back(member);
            }
            start = end + 1;
        }
        described["values"] = values;
        // A brace set takes precedence, and the description is not searched for a range.
        return;
    }
    const std::optional<std::string> bounds = enclosed(description, '[', ']');
    // Bounds must be split by " - ". For "[1 - 16]", low is read from "1" and high from "16",
    // three characters past the dash.
    const size_t dash = bounds ? bounds->find(" - ") : std::string::npos;
    if (dash == std::string::npos) {
        return;
    }
    const std::optional<long> low = wholeNumber(bounds->substr(0, dash));
    const std::optional<long> high = wholeNumber(bounds->substr(dash + 3));
    if (!low || !high) {
        return;
    }
    described["range"] = {*low, *high};
    // "[1 - 5]" spans 4, below 10, so "1" to "5" are listed as strings, like set members. "[0 -
    // 10]" spans exactly 10 and gets only a range.
    if (*high - *low < longestListedRange) {
        Json values = Json::array();
        for (long value = *low; value <= *high; ++value) {
            values.push_back(std::to_string(value));
        }
        described["values"] = values;
    }
}

const std::array<const char*, 7> valueKinds{
    valueKind::secret, valueKind::file,     valueKind::slot,          valueKind::reader,
    valueKind::serial, valueKind::fidoPath, valueKind::subjectAltName};

Json describeOption(CLI::Option& option, const std::vector<std::string>& actions) {
    Json described;
    Json names = Json::array();
    for (const std::string& name : option.get_snames()) {
        names.push_back("-" + name);
    }
    for (const std::string& name : option.get_lnames()) {
        names.push_back("--" + name);
    }
    described["names"] = names;
    described["name"] = option.get_name();
    described["help"] = option.get_description();
    // A flag expects no value; CLI11 keeps a type size for it all the same.
    const bool takesValue = option.get_expected_max() > 0;
    described["takes_value"] = takesValue;
    // The root app is described with an empty action list, so none of its options is an action.
    described["action"] =
        std::find(actions.begin(), actions.end(), option.get_name()) != actions.end();
    if (takesValue) {
        const std::string typeName = option.get_type_name();
        // Only the part of the type name before the first colon is kept.
        described["value_name"] = typeName.substr(0, typeName.find(':'));
        described["repeatable"] = option.get_expected_max() > 1;
        if (!option.get_default_str().empty()) {
            described["default"] = option.get_default_str();
        }
        std::optional<std::string> kind;
        for (CLI::Validator* validator : validatorsOf(option)) {
            // Each validator writes "values" and "range" again, so the last validator that has a
            // set or range decides them. Likewise, the last validator whose name is in valueKinds
            // sets the kind.
            addValueSet(described, validator->get_description());
            const std::string& name = validator->get_name();
            if (std::find(valueKinds.begin(), valueKinds.end(), name) != valueKinds.end()) {
                kind = name;
            }
        }
        // With no matching validator, names_value is JSON null rather than absent.
        described["names_value"] = kind ? Json(*kind) : Json();
        // Offered as the start of a value, to be typed on.
        if (kind == valueKind::subjectAltName) {
            described["value_prefixes"] = subjectAltNamePrefixes();
        }
    }
    Json needs = Json::array();
    for (const CLI::Option* needed : option.get_needs()) {
        needs.push_back(needed->get_name());
    }
    described["needs"] = needs;
    Json excludes = Json::array();
    for (const CLI::Option* excluded : option.get_excludes()) {
        excludes.push_back(excluded->get_name());
    }
    described["excludes"] = excludes;
    return described;
}

Json describeOptions(CLI::App& app, const std::vector<std::string>& actions) {
    Json options = Json::array();
    for (CLI::Option* option : app.get_options()) {
        options.push_back(describeOption(*option, actions));
    }
    return options;
}

} // namespace

Json describeInterface(const Application& application) {
    Json description;
    description["program"] = "quenlix-key";
    description["options"] = describeOptions(*application.root, {});
    Json subcommands = Json::array();
    for (const auto& command : application.commands) {
        Json subcommand;
        subcommand["name"] = command->app->get_name();
        subcommand["description"] = command->app->get_description();
        subcommand["actions"] = command->actionOptions;
        subcommand["options"] = describeOptions(*command->app, command->actionOptions);
        subcommands.push_back(subcommand);
    }
    description["subcommands"] = subcommands;
    return description;
}
