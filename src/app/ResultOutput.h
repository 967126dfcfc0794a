#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

// A JSON document, its members in the order they were set.
using JsonDocument = nlohmann::ordered_json;

// Writes the text to standard output and flushes it.
void writeStandardOutput(const std::string& text);

// Writes the document as one line of JSON to standard output. Texts that are not valid UTF-8
// (a device's names) have their bad bytes replaced by U+FFFD rather than failing the output.
void writeJsonDocument(const JsonDocument& document);

// How a result that an action built reaches standard output. Each result type has two
// renderings, declared beside the type and found by argument-dependent lookup:
//   resultText(result): the text of what has been built so far; a later step only adds lines
//                       to its end, so that the text can be written as the result grows;
//   resultJson(result): the JSON document of the whole result.
// With JSON the document is written once the result is whole, so a failure on the way leaves
// standard output empty; the text shows each step as soon as it is made.
template <typename Result> class ResultOutput {
public:
    ResultOutput(const Result& built, bool json) : result(built), asJson(json) {}

    // Writes what the text gained since the last call; nothing with JSON.
    void update() {
        if (asJson) {
            return;
        }
        const std::string text = resultText(result);
        if (text.size() > written) {
            writeStandardOutput(text.substr(written));
            written = text.size();
        }
    }

    // The result is whole: writes the document, or the rest of the text. Returns 0.
    int32_t finish() {
        if (asJson) {
            writeJsonDocument(resultJson(result));
        } else {
            update();
        }
        return 0;
    }

private:
    const Result& result;
    bool asJson;
    size_t written = 0;
};
