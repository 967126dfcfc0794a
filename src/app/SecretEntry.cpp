#include "app/SecretEntry.h"

#include "app/SecretWiping.h"
#include "app/TerminalEcho.h"
#include "app/ValueKind.h"
#include "encoding/SecretBytes.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LineRead {
    std::optional<SecretBytes> line; // nothing at the end of input
    std::string failure;
};

// One line of at most maximumLength bytes, read a byte at a time so that nothing after it is
// taken from the descriptor. With a prompt on a terminal: when the prompt was shown again
// meanwhile (the program was stopped and continued), what was read belongs to the abandoned
// entry, and the line starts anew.
// A descriptor and a byte count, named at every call.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
LineRead readLine(int descriptor, size_t maximumLength, const TerminalEchoOff* prompt = nullptr) {
    SecretBytes line;
    bool anything = false;
    for (;;) {
        const sig_atomic_t promptsBefore = prompt != nullptr ? prompt->promptsShown() : 0;
        char byte = 0;
        const ssize_t result = ::read(descriptor, &byte, 1);
        if (prompt != nullptr && prompt->promptsShown() != promptsBefore) {
            line.clear();
            anything = false;
            continue;
        }
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0 || byte == '\n') {
            anything = anything || result > 0;
            break;
        }
        if (line.size() == maximumLength) {
            return {std::nullopt, "the value on standard input is too long"};
        }
        anything = true;
        line.push_back(static_cast<uint8_t>(byte));
    }
    if (!anything) {
        return {std::nullopt, "no value on standard input"};
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A secret travels on as zero-terminated text and would be cut short silently.
    if (std::find(line.begin(), line.end(), 0) != line.end()) {
        return {std::nullopt, "the value on standard input holds a zero byte"};
    }
    return {std::move(line), ""};
}

// Echo goes off before the prompt shows, so that nothing typed after it is echoed.
LineRead promptedLine(const std::string& prompt, size_t maximumLength) {
    const TerminalEchoOff echoOff(STDIN_FILENO, prompt);
    return readLine(STDIN_FILENO, maximumLength, &echoOff);
}

LineRead readSecret(const SecretPrompt& prompt, size_t maximumLength) {
    if (::isatty(STDIN_FILENO) == 0) {
        return readLine(STDIN_FILENO, maximumLength);
    }
    LineRead first = promptedLine(prompt.prompt, maximumLength);
    if (!first.line || prompt.repeat.empty()) {
        return first;
    }
    const LineRead again = promptedLine(prompt.repeat, maximumLength);
    if (!again.line || *again.line != *first.line) {
        return {std::nullopt, "the two entries differ"};
    }
    return first;
}

// The option's text becomes the secret without a temporary copy: its buffer is sized once,
// and it is wiped with CLI11's other results.
void putSecret(std::string& value, const SecretBytes& secret) {
    wipeText(value);
    value.reserve(secret.size());
    value.append(reinterpret_cast<const char*>(secret.data()), secret.size());
}

} // namespace

SecretPrompt secretPrompt(const std::string& name) {
    return {name + ": ", ""};
}

SecretPrompt newSecretPrompt(const std::string& name) {
    return {"New " + name + ": ", "Repeat new " + name + ": "};
}

CLI::Validator readSecretOnDash(SecretPrompt prompt, std::function<std::string()> competingReader,
                                size_t maximumLength) {
    return CLI::Validator(
        [prompt = std::move(prompt), competingReader = std::move(competingReader),
         maximumLength](std::string& value) -> std::string {
            if (value != "-") {
                return "";
            }
            if (competingReader && ::isatty(STDIN_FILENO) == 0) {
                const std::string other = competingReader();
                if (!other.empty()) {
                    return "standard input cannot give both this secret and " + other;
                }
            }
            const LineRead read = readSecret(prompt, maximumLength);
            if (!read.line) {
                return read.failure;
            }
            putSecret(value, *read.line);
            return "";
        },
        "", valueKind::secret);
}

bool namesStandardInput(const std::string& path) {
    struct stat input {};
    struct stat named {};
    return ::fstat(STDIN_FILENO, &input) == 0 && ::stat(path.c_str(), &named) == 0 &&
           input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}
