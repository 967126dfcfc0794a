/*
 * Checks how a command turns a static table of Action rows into options and runs the handler of
 * the one row the user gives. addActionsThrough registers rows from where the previous call
 * stopped up to and including the named row, so plain options can sit between rows in the option
 * list. TableCommand's handlers record what they saw in a static vector, which lets each case
 * check which handler ran and with which value. MisregisteringCommand names its rows out of table
 * order, so its construction must fail.
 */
#include "app/Application.h"
#include "support/CommandLineRun.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A command whose action table has a flag, a text option with a check, and a flag that needs a
// plain option registered between the rows. Each handler records what it saw.
class TableCommand : public Command {
public:
    // The --plain option is registered between the two calls, so it already exists when the
    // --needy row names it in its needs.
    explicit TableCommand(CLI::App& root) : Command(root, "table", "For tests") {
        addActionsThrough(actions, "--text");
        app->add_option("--plain", plain, "Not an action");
        addActionsThrough(actions, "--needy");
    }

    int32_t execute() override {
        // When requireOneAction gives no index, execute returns -1 and no handler runs.
        const std::optional<size_t> action = requireOneAction();
        return action ? runAction(*action) : -1;
    }

    // This vector is shared by every run, so each case empties it before running.
    static inline std::vector<std::string> performed;

private:
    int32_t flag() {
        performed.push_back("flag");
        return 0;
    }
    int32_t withText() {
        performed.push_back("text " + text);
        // Returns 3 so a case can tell this handler's exit code from the others'.
        return 3;
    }
    int32_t needy() {
        performed.push_back("needy " + plain);
        return -1;
    }
    // Used as the --text row's checks: the validator refuses only the value "bad" with "refused",
    // and the empty string it returns otherwise means the value passes.
    void checkText(CLI::Option& option) {
        option.check(
            CLI::Validator([](std::string& value) { return value == "bad" ? "refused" : ""; }, ""));
    }

    std::string text;
    std::string plain;

    // Rows are registered in table order, and actionOptions keeps that order.
    static const std::vector<Action<TableCommand>> actions;
};

const std::vector<Action<TableCommand>> TableCommand::actions{
    {.names = "-f,--flag", .help = "A flag", .run = &TableCommand::flag},
    {.names = "--text",
     .help = "A text",
     .value = &TableCommand::text,
     .checks = &TableCommand::checkText,
     .run = &TableCommand::withText},
    {.names = "--needy",
     .help = "Needs --plain",
     .needs = {"--plain"},
     .run = &TableCommand::needy},
};

// Its constructor names a row that is not left to register.
class MisregisteringCommand : public Command {
public:
    explicit MisregisteringCommand(CLI::App& root) : Command(root, "broken", "For tests") {
        // Registering through --second also takes --first, so the next call names a row that is
        // already registered.
        addActionsThrough(actions, "--second");
        addActionsThrough(actions, "--first");
    }
    int32_t execute() override { return 0; }

private:
    int32_t perform() { return 0; }

    static const std::vector<Action<MisregisteringCommand>> actions;
};

const std::vector<Action<MisregisteringCommand>> MisregisteringCommand::actions{
    {.names = "--first", .help = "First", .run = &MisregisteringCommand::perform},
    {.names = "--second", .help = "Second", .run = &MisregisteringCommand::perform},
};

} // namespace

TEST(ActionTable, TheGivenRowsHandlerRunsWithItsValueChecksAndNeeds) {
    struct Case {
        std::vector<std::string> arguments;
        int32_t exitCode;
        std::vector<std::string> performed;
        std::string err;
    };
    // The last two cases are refused before any handler runs: a failed check exits with 105 and a
    // missing needed option with 107, and each message goes to err.
    const Case cases[] = {
        {{"-f"}, 0, {"flag"}, ""},
        {{"--text", "a"}, 3, {"text a"}, ""},
        {{"--needy", "--plain", "p"}, -1, {"needy p"}, ""},
        {{"--text", "bad"}, 105, {}, "--text: refused\n" + hint},
        {{"--needy"}, 107, {}, "--needy requires --plain\n" + hint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        // performed is static, so entries from earlier cases would remain if it were not cleared.
        TableCommand::performed.clear();
        const RunResult result = runCommand<TableCommand>("table", c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(TableCommand::performed, c.performed);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(ActionTable, RowsKeepTheirOrderAroundThePlainOptions) {
    Application application;
    TableCommand& command = application.add<TableCommand>();
    // Each row is listed by its long name, so "-f,--flag" appears as --flag.
    EXPECT_EQ(command.actionOptions, (std::vector<std::string>{"--flag", "--text", "--needy"}));
    std::vector<std::string> registered;
    for (const CLI::Option* option : command.app->get_options()) {
        registered.push_back(option->get_name());
    }
    // The framework adds --json after the command's own options.
    EXPECT_EQ(registered, (std::vector<std::string>{"--help", "--flag", "--text", "--plain",
                                                    "--needy", "--json"}));
}

TEST(ActionTable, NamingARowThatIsNotLeftFailsTheConstruction) {
    Application application;
    // The second addActionsThrough call in the constructor finds --first already registered, so
    // the constructor throws std::logic_error.
    EXPECT_THROW(application.add<MisregisteringCommand>(), std::logic_error);
}
