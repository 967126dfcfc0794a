/*
 * Runs the fido command through the command line and checks how it fails: the group that needs
 * exactly one action, actions that need --pin, the range of the minimum PIN length, and a device
 * path that matches nothing. Every failing run writes its message and the help hint to standard
 * error, and nothing to standard output.
 */
#include "commands/fido/FidoCommand.h"

#include "app/Application.h"
#include "support/CommandLineRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

RunResult runFido(std::vector<std::string> arguments) {
    return runCommand<FidoCommand>("fido", std::move(arguments));
}

} // namespace

TEST(FidoCommand, NeedsExactlyOneAction) {
    const std::string expected =
        "Exactly 1 option from [--info,--set-pin,--change-pin,--reset,--list-credentials,"
        "--delete-credential,--pin-retries,--settings,--set-min-pin-length,--force-pin-change,"
        "--toggle-always-uv] is required\n" +
        hint;
    // No action, two actions, and a PIN with no action all fail the same group check with exit
    // code -1.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"--info", "--reset"}, {"-p", "1234"}, {"--set-pin", "1234", "--reset"}}) {
        RunResult result = runFido(arguments);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(result.out, "");
    }
}

TEST(FidoCommand, ChangePinNeedsTheCurrentPin) {
    RunResult result = runFido({"--change-pin", "123456"});
    // Unlike the group failure, a missing --pin for an action ends with exit code 107.
    EXPECT_EQ(result.exitCode, 107);
    EXPECT_EQ(result.err, "--change-pin requires --pin\n" + hint);
}

TEST(FidoCommand, UnknownPathIsReportedWithThePath) {
    RunResult result = runFido({"--info", "-f", "/nonexistent/quenlix-hid"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "Could not find any FIDO device with the path /nonexistent/quenlix-hid. "
                          "Plug in your key or try again with administrator rights\n" +
                              hint);
    EXPECT_EQ(result.out, "");
}

TEST(FidoCommand, EmptyPathStillCountsAsGiven) {
    RunResult result = runFido({"--reset", "--fido-path", ""});
    EXPECT_EQ(result.exitCode, -1);
    // An empty --fido-path is still taken as a path, so the message shows nothing between "path"
    // and the period.
    EXPECT_EQ(result.err, "Could not find any FIDO device with the path . Plug in your key or "
                          "try again with administrator rights\n" +
                              hint);
    EXPECT_EQ(result.out, "");
}

TEST(FidoCommand, ConfigurationActionsAreCheckedBeforeAnyDeviceIsSought) {
    // None of these arguments names a device, yet none reports a missing device. The range 4 to 63
    // and the --pin requirement fail first; 3 and 64 lie one past each end.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--set-min-pin-length", "3", "-p", "1234"},
         "--set-min-pin-length: Value 3 not in range 4 to 63\n"},
        {{"--set-min-pin-length", "64", "-p", "1234"},
         "--set-min-pin-length: Value 64 not in range 4 to 63\n"},
        {{"--set-min-pin-length", "8"}, "--set-min-pin-length requires --pin\n"},
        {{"--force-pin-change"}, "--force-pin-change requires --pin\n"},
        {{"--toggle-always-uv"}, "--toggle-always-uv requires --pin\n"},
    };
    for (const auto& [arguments, message] : cases) {
        RunResult result = runFido(arguments);
        EXPECT_NE(result.exitCode, 0) << message;
        EXPECT_EQ(result.err, message + hint);
        EXPECT_EQ(result.out, "");
    }
}
