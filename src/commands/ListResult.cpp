/*
 * Renders what "list" found as text or JSON, covering only the parts the DeviceListResult holds.
 * With --serials the text is a heading-free list of tab-separated reader and serial lines, and the
 * JSON gives each reader a "serial" entry.
 */
#include "commands/ListResult.h"

#include "app/JoinStrings.h"
#include "app/JsonValues.h"
#include "app/PrintableText.h"

namespace {

// For scripts: no heading, one "reader<TAB>serial" line per key.
std::string serialLines(const std::vector<KeyReaderEntry>& readers) {
    std::string text;
    for (const KeyReaderEntry& reader : readers) {
        // A key without a serial number still gives a line that ends in a tab, so a script can
        // always split a line at its tab.
        text += printableText(reader.name) + '\t' +
                (reader.serialNumber ? std::to_string(*reader.serialNumber) : "") + "\n";
    }
    return text;
}

std::string readerLines(const std::vector<KeyReaderEntry>& readers) {
    std::string text = "Smartcard readers:\n";
    for (const KeyReaderEntry& reader : readers) {
        text += printableText(reader.name) + "\n";
    }
    return text;
}

} // namespace

std::string resultText(const DeviceListResult& result) {
    std::string text;
    if (result.readers) {
        // withSerials picks the script format for the readers, and FIDO paths are added below only
        // when they were filled.
        text += result.withSerials ? serialLines(*result.readers) : readerLines(*result.readers);
    }
    if (result.fidoPaths) {
        text += "FIDO device paths:\n";
        for (const std::string& path : *result.fidoPaths) {
            text += printableText(path) + "\n";
        }
    }
    return text;
}

JsonDocument resultJson(const DeviceListResult& result) {
    // Starts as an object, so a listing with neither part filled gives {} rather than null.
    JsonDocument document = JsonDocument::object();
    if (result.readers) {
        JsonDocument readers = JsonDocument::array();
        for (const KeyReaderEntry& reader : *result.readers) {
            JsonDocument entry = {{"name", reader.name}};
            // The "serial" key exists only for a --serials run.
            if (result.withSerials) {
                entry["serial"] = jsonOptional(reader.serialNumber);
            }
            readers.push_back(std::move(entry));
        }
        document["readers"] = std::move(readers);
    }
    if (result.fidoPaths) {
        JsonDocument devices = JsonDocument::array();
        for (const std::string& path : *result.fidoPaths) {
            devices.push_back({{"path", path}});
        }
        // Written under "fido_devices", and each path becomes an object with a single "path" key.
        document["fido_devices"] = std::move(devices);
    }
    return document;
}
