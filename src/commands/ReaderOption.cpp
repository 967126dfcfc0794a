/*
 * Registers the `--reader` and `--serial` options shared by the commands and turns their values
 * into one reader name after parsing. addReaderOption checks values at parse time. A reader name
 * with control characters is refused, and a serial number is rewritten to plain decimal before
 * namesValue checks it. resolveReader runs later: a serial number takes priority and is searched
 * for, otherwise an empty name falls back to the first reader holding a key. Each failure is
 * reported and gives false.
 */
#include "commands/ReaderOption.h"

#include "app/Output.h"
#include "app/PcscHint.h"
#include "app/PrintableText.h"
#include "app/ValueKind.h"
#include "commands/DecimalNumber.h"
#include "commands/KeyReaderSearch.h"

#include <optional>

namespace {

// Serial number of a key: decimal digits only, at most 64 bits, rewritten to plain decimal.
CLI::Validator serialNumberAsDecimal() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // readDecimal gives nothing for text that is not a decimal number fitting 64 bits,
            // which turns into the error message below.
            std::optional<uint64_t> value = readDecimal(text);
            if (!value) {
                return "The serial number must be a non-negative integer number";
            }
            // Rewrites the option text itself, so later code sees the canonical form; for example
            // "0042" becomes "42".
            text = std::to_string(*value);
            // An empty string tells CLI11 the value passed.
            return "";
        },
        "");
}

} // namespace

void addReaderOption(CLI::App& app, std::string& readerName, std::string& serialNumber,
                     const std::string& help) {
    // A name with control characters names no reader; refusing it spares the connect retry.
    app.add_option("-r,--reader", readerName, help)
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                return isPrintableText(name) ? ""
                                             : "The reader name must not contain control "
                                               "characters";
            },
            "", valueKind::reader));
    app.add_option("--serial", serialNumber,
                   "The serial number of the Quenlix Key to be selected, as printed by \"info\" "
                   "or \"list --serials\". With --reader, the key in that reader must have it")
        ->type_name("N")
        ->transform(serialNumberAsDecimal())
        ->check(namesValue(valueKind::serial));
}

bool resolveReader(std::string& readerName, const std::string& serialNumber) {
    if (!serialNumber.empty()) {
        // The transform has already left only digits that fit 64 bits, so this conversion parses a
        // value the parser accepted.
        const uint64_t wanted = std::stoull(serialNumber);
        // The current name is passed along so that, with `--reader` also given, only the key in
        // that reader can match.
        if (std::optional<std::string> reader = keyReaderWithSerial(wanted, readerName)) {
            readerName = *reader;
            return true;
        }
        reportFailure("Could not find a Quenlix Key with the serial number " + serialNumber,
                      pcscHintForMissingKey());
        return false;
    }
    // With no serial number, an empty name means "any": the first reader holding a key is taken.
    if (readerName.empty()) {
        readerName = firstKeyReader();
    }
    // Still empty means no reader holds a key.
    if (readerName.empty()) {
        reportFailure("Could not connect to any Quenlix Key", pcscHintForMissingKey());
        return false;
    }
    return true;
}
