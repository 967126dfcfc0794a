#include "app/TerminalEcho.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace {

// Signals whose default action ends the program, besides the real-time ones. Faults of the
// program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) are left to their default and to
// the sanitizers, SIGKILL cannot be caught.
constexpr std::array endingSignals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2,
                                      SIGALRM, SIGPIPE,   SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
                                      SIGPOLL, SIGSTKFLT, SIGPWR,  SIGSYS,    SIGABRT};
// Signals whose default action stops the program; SIGSTOP cannot be caught.
constexpr std::array stoppingSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// What the handlers need. Set before they are installed and changed only while the handled
// signals are blocked, or by the handlers themselves.
struct PromptState {
    int terminal = -1;
    struct termios saved {};
    struct termios quiet {};
    const char* prompt = nullptr;
    size_t promptLength = 0;
    sigset_t handled{};
    std::array<struct sigaction, NSIG> previousActions{};
};
PromptState state;
volatile sig_atomic_t echoIsOff = 0;
volatile sig_atomic_t promptCount = 0;

template <typename Function> void forEachHandledSignal(Function function) {
    for (const int signal : endingSignals) {
        function(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        function(signal);
    }
    for (const int signal : stoppingSignals) {
        function(signal);
    }
}

void writePrompt() {
    const char* rest = state.prompt;
    size_t left = state.promptLength;
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, rest, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        rest += written;
        left -= static_cast<size_t>(written);
    }
}

void restoreTerminal() {
    if (echoIsOff != 0) {
        ::tcsetattr(state.terminal, TCSANOW, &state.saved);
        echoIsOff = 0;
    }
}

// Echo off, then the prompt; called with the handled signals blocked. A program in the
// background leaves the terminal to the foreground: its next read stops it (SIGTTIN), and
// this runs again once it is continued. A terminal that is not the controlling one has no
// foreground to respect.
void takeTerminal() {
    const pid_t foreground = ::tcgetpgrp(state.terminal);
    if (foreground != -1 && foreground != ::getpgrp()) {
        return;
    }
    // Flushed: what was typed meanwhile was typed with echo on.
    if (::tcsetattr(state.terminal, TCSAFLUSH, &state.quiet) == 0) {
        echoIsOff = 1;
    }
    writePrompt();
    promptCount = promptCount + 1;
}

// Only async-signal-safe calls from here on.
void restoreAndEnd(int signal) {
    restoreTerminal();
    ::signal(signal, SIG_DFL);
    // Blocked while this runs: delivered, with its default action, once this returns.
    ::raise(signal);
}

void restoreAndStop(int signal) {
    const int savedErrno = errno;
    restoreTerminal();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    ::sigaction(signal, &stop, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal); // the program stops here until it is continued
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(signal, &ours, nullptr);
    takeTerminal();
    errno = savedErrno;
}

bool stops(int signal) {
    for (const int stopping : stoppingSignals) {
        if (signal == stopping) {
            return true;
        }
    }
    return false;
}

void installHandlers() {
    sigemptyset(&state.handled);
    forEachHandledSignal([](int signal) { sigaddset(&state.handled, signal); });
    forEachHandledSignal([](int signal) {
        struct sigaction action {};
        action.sa_handler = stops(signal) ? restoreAndStop : restoreAndEnd;
        // No handler interrupts another, and none is stopped halfway by its own tcsetattr.
        action.sa_mask = state.handled;
        struct sigaction& previous = state.previousActions.at(static_cast<size_t>(signal));
        ::sigaction(signal, &action, &previous);
        if (previous.sa_handler == SIG_IGN) {
            ::sigaction(signal, &previous, nullptr);
        }
    });
}

void restoreHandlers() {
    forEachHandledSignal([](int signal) {
        ::sigaction(signal, &state.previousActions.at(static_cast<size_t>(signal)), nullptr);
    });
}

} // namespace

TerminalEchoOff::TerminalEchoOff(int terminal, const std::string& text) : prompt(text) {
    state.prompt = prompt.data();
    state.promptLength = prompt.size();
    struct termios settings {};
    if (::tcgetattr(terminal, &settings) != 0) {
        writePrompt();
        promptCount = promptCount + 1;
        return;
    }
    state.terminal = terminal;
    state.saved = settings;
    // The line end still shows, so that the next output starts on a line of its own.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_lflag |= ECHONL;
    state.quiet = settings;

    sigset_t all;
    sigfillset(&all);
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &all, &previousMask);
    installHandlers();
    takeTerminal();
    active = true;
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

TerminalEchoOff::~TerminalEchoOff() {
    if (!active) {
        return;
    }
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &state.handled, &previousMask);
    if (echoIsOff != 0) {
        ::tcsetattr(state.terminal, TCSAFLUSH, &state.saved);
        echoIsOff = 0;
    }
    restoreHandlers();
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

sig_atomic_t TerminalEchoOff::promptsShown() const {
    return promptCount;
}
