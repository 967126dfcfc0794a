#include "commands/ListResult.h"

#include "app/JoinStrings.h"
#include "app/JsonValues.h"
#include "app/PrintableText.h"

namespace {

// For scripts: no heading, one "reader<TAB>serial" line per key.
std::string serialLines(const std::vector<KeyReaderEntry>& readers) {
    std::string text;
    for (const KeyReaderEntry& reader : readers) {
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
        text += result.withSerials ? serialLines(*result.readers) : readerLines(*result.readers);
    }
    if (result.fidoPaths) {
        text += "FIDO device paths:\n" + joinStrings(*result.fidoPaths, "\n") + "\n";
    }
    return text;
}

nlohmann::json resultJson(const DeviceListResult& result) {
    nlohmann::json document = nlohmann::json::object();
    if (result.readers) {
        nlohmann::json readers = nlohmann::json::array();
        for (const KeyReaderEntry& reader : *result.readers) {
            nlohmann::json entry = {{"name", reader.name}};
            if (result.withSerials) {
                entry["serial"] = jsonOptional(reader.serialNumber);
            }
            readers.push_back(std::move(entry));
        }
        document["readers"] = std::move(readers);
    }
    if (result.fidoPaths) {
        nlohmann::json devices = nlohmann::json::array();
        for (const std::string& path : *result.fidoPaths) {
            devices.push_back({{"path", path}});
        }
        document["fido_devices"] = std::move(devices);
    }
    return document;
}
