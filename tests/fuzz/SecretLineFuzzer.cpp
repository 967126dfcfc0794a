// Feeds the secret line reader standard input of any shape, through a pipe as a script would
// give it: one to three options given as "-" each take the next line, with its line end
// removed, or get the reader's refusal (no value, too long, a zero byte), and nothing after
// a line is taken from the descriptor. An option that shares standard input with another
// reader reads nothing. What the reader must do is written out below from its description,
// as a second reader the program's one is compared with.
//
// Input layout: a byte of settings (bits 0-1: options, 1 to 3; bit 2: a limit of 8 bytes
// instead of the program's; bit 3: a competing reader), then standard input.

#include "app/SecretEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr size_t smallLimit = 8;

struct ExpectedLine {
    std::string value; // the secret, or empty on a refusal
    std::string failure;
    size_t taken; // bytes taken from standard input
};

ExpectedLine expectedLine(const std::string& input, size_t limit) {
    const size_t end = input.find('\n');
    const std::string line = input.substr(0, end);
    if (line.size() > limit) {
        return {"", "the value on standard input is too long", limit + 1};
    }
    const size_t taken = end == std::string::npos ? input.size() : end + 1;
    if (taken == 0) {
        return {"", "no value on standard input", 0};
    }
    std::string value = line;
    if (!value.empty() && value.back() == '\r') {
        value.pop_back();
    }
    if (value.find('\0') != std::string::npos) {
        return {"", "the value on standard input holds a zero byte", taken};
    }
    return {value, "", taken};
}

// Everything left on standard input.
std::string rest() {
    std::string left;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
        left.append(buffer, static_cast<size_t>(count));
    }
    return left;
}

// Puts the bytes on standard input through a pipe, ended.
void giveStandardInput(const std::string& bytes) {
    int ends[2];
    require(::pipe(ends) == 0);
    require(::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    require(::dup2(ends[0], STDIN_FILENO) == STDIN_FILENO);
    ::close(ends[0]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A pipe holds 64 KiB without a reader; the input stays well below.
    if (size == 0 || size > 16384) {
        return 0;
    }
    const size_t options = 1 + (data[0] & 3) % 3;
    const size_t limit = (data[0] & 4) != 0 ? smallLimit : secretLineLimit;
    const bool competing = (data[0] & 8) != 0;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    giveStandardInput(input);

    const auto competingReader = [] { return std::string("--input -"); };
    const CLI::Validator reader =
        competing ? readSecretOnDash(secretPrompt("PIN"), competingReader, limit)
                  : readSecretOnDash(secretPrompt("PIN"), {}, limit);
    for (size_t option = 0; option < options; ++option) {
        std::string value = "-";
        const std::string failure = reader(value);
        if (competing) {
            require(failure == "standard input cannot give both this secret and --input -");
            break;
        }
        const ExpectedLine expected = expectedLine(input, limit);
        require(failure == expected.failure);
        if (!failure.empty()) {
            input.erase(0, expected.taken);
            break;
        }
        require(value == expected.value);
        input.erase(0, expected.taken);
    }
    // The next input's pipe takes the place of this one.
    require(rest() == input);
    return 0;
}
