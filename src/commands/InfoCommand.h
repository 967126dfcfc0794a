#pragma once

#include "app/Command.h"

#include <cstdint>
#include <optional>
#include <string>

// "info": name, version, production date and serial number of one key.
class InfoCommand : public Command {
public:
    explicit InfoCommand(CLI::App& root);

    int32_t execute() override;

private:
    std::optional<uint64_t> readSerialNumber() const;

    std::string readerName;
    // Bound to "--serial"; empty when not given.
    std::string wantedSerial;
};
