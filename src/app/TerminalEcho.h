#pragma once

#include <csignal>
#include <string>
#include <termios.h>

// Turns the terminal's echo off and shows a prompt on standard error while a secret is typed,
// and restores the terminal when it goes out of scope. Signals meanwhile are handled as a
// password prompt must, since the shell does not put the terminal back for a program it
// stops or that dies:
// - one that stops the program (Ctrl-Z, or touching the terminal from the background)
//   restores the terminal, then stops it; once it is continued in the foreground, echo goes
//   off again and the prompt shows again;
// - one that ends it (Ctrl-C, Ctrl-\, a hang-up, a kill, a timer, a broken pipe, ...)
//   restores the terminal, then ends the program as it would have without this.
// Signals that were ignored (a run under nohup) stay ignored. Only one exists at a time.
class TerminalEchoOff {
public:
    TerminalEchoOff(int terminal, const std::string& prompt);
    ~TerminalEchoOff();
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

    // Counts the prompts shown so far. Whatever was read before the last of them belongs to
    // an entry that was abandoned when the program stopped.
    [[nodiscard]] sig_atomic_t promptsShown() const;

private:
    std::string prompt;
    bool active = false;
};
