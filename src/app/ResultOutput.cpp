/*
 * Both writers flush at once: the text through std::flush, the one-line JSON document through
 * std::endl.
 */
#include "app/ResultOutput.h"

#include <iostream>
#include <nlohmann/json.hpp>

void writeStandardOutput(const std::string& text) {
    std::cout << text << std::flush;
}

void writeJsonDocument(const JsonDocument& document) {
    std::cout << document.dump(-1, ' ', false, JsonDocument::error_handler_t::replace) << std::endl;
}
