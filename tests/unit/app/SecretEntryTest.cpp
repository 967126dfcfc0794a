/*
 * Tests reading a secret from standard input when an option's value is "-". It also tests
 * restoring terminal echo and recognising paths that lead to standard input. PipedStandardInput
 * puts a pipe holding the given bytes on descriptor 0, and its destructor restores the original
 * descriptor. expectEntries builds one validator and applies it to each entry in turn. Successive
 * dashes therefore take successive lines of the same pipe, while other values pass unchanged.
 */
#include "app/SecretEntry.h"

#include "app/TerminalEcho.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Standard input replaced by a pipe holding the given bytes, for the life of the object.
class PipedStandardInput {
public:
    // The write end is closed after writing, so readers see end of file once the bytes are used
    // up. Nothing reads during the write, so the bytes must fit in the pipe's buffer.
    explicit PipedStandardInput(const std::string& bytes) : saved(::dup(STDIN_FILENO)) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(ends[1]);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
    }
    // Restores the saved descriptor even when a check failed, so later tests read the real
    // standard input.
    ~PipedStandardInput() {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
    PipedStandardInput(const PipedStandardInput&) = delete;
    PipedStandardInput& operator=(const PipedStandardInput&) = delete;

private:
    int saved;
};

struct Entry {
    std::string value;   // as given on the command line
    std::string result;  // what the option holds afterwards
    std::string failure; // the check's message, or ""
};

// A competingReader names another option that also reads standard input. The validator then
// refuses a dash without reading anything.
void expectEntries(const std::string& input, const std::vector<Entry>& entries,
                   std::function<std::string()> competingReader = {}) {
    const PipedStandardInput stdinPipe(input);
    CLI::Validator read = readSecretOnDash(secretPrompt("PIN"), std::move(competingReader));
    for (const Entry& entry : entries) {
        std::string value = entry.value;
        // The resulting value is compared only for entries that pass.
        EXPECT_EQ(read(value), entry.failure) << input;
        if (entry.failure.empty()) {
            EXPECT_EQ(value, entry.result) << input;
        }
    }
}

bool echoIsOn(int terminal) {
    struct termios settings {};
    EXPECT_EQ(::tcgetattr(terminal, &settings), 0);
    return (settings.c_lflag & ECHO) != 0;
}

} // namespace

TEST(SecretEntry, EachDashTakesTheNextLineOfAPipe) {
    const std::string noValue = "no value on standard input";
    // Lines end at \n or \r\n and the line break is dropped. A last line without a break still
    // counts, and a dash after the input runs out is refused.
    expectEntries("123456\n654321\r\nlast", {{"-", "123456", ""},
                                             {"typed", "typed", ""},
                                             {"-", "654321", ""},
                                             {"-", "last", ""},
                                             {"-", "", noValue}});
    expectEntries("", {{"-", "", noValue}});
    // An empty line gives an empty secret, not a missing one.
    expectEntries("\n", {{"-", "", ""}});
    expectEntries(std::string("12\0"
                              "34\n",
                              5),
                  {{"-", "", "the value on standard input holds a zero byte"}});
    // A line of 1025 characters is refused as too long.
    expectEntries(std::string(1025, '1') + "\n",
                  {{"-", "", "the value on standard input is too long"}});
    // Refused before anything is read.
    expectEntries("123456\n",
                  {{"-", "", "standard input cannot give both this secret and --input"}},
                  [] { return std::string("--input"); });
}

TEST(SecretEntry, TheTerminalGetsItsEchoBackAlsoWhenInterrupted) {
    // A pseudo-terminal gives the test a terminal of its own, so no real terminal needs to be
    // attached.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    {
        // Echo is off while the TerminalEchoOff object lives and comes back on when it is
        // destroyed.
        const TerminalEchoOff echoOff(terminal, "");
        EXPECT_FALSE(echoIsOn(terminal));
    }
    EXPECT_TRUE(echoIsOn(terminal));

    // The child raises SIGINT while echo is off, and the signal ends it before any destructor can
    // run. The parent then checks that echo is back on the shared terminal, so echo must be
    // restored on the signal path itself.
    const pid_t child = ::fork();
    if (child == 0) {
        const TerminalEchoOff echoOff(terminal, "");
        ::raise(SIGINT);
        std::_Exit(echoIsOn(terminal) ? 3 : 4); // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(echoIsOn(terminal));
    ::close(terminal);
    ::close(master);
}

TEST(SecretEntry, NamesStandardInputByWhatItIsOpenOn) {
    // With a pipe on descriptor 0, both /dev/stdin and /proc/self/fd/0 lead to it. Other paths,
    // whether they exist or not, do not.
    const PipedStandardInput stdinPipe("");
    EXPECT_TRUE(namesStandardInput("/dev/stdin"));
    EXPECT_TRUE(namesStandardInput("/proc/self/fd/0"));
    EXPECT_FALSE(namesStandardInput("/dev/null"));
    EXPECT_FALSE(namesStandardInput("/no/such/file"));
}
