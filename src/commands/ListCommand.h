#pragma once

#include "app/Command.h"
#include "commands/ListResult.h"

// "list": the smart-card readers that hold a key and the paths of the FIDO2 devices.
class ListCommand : public Command {
public:
    explicit ListCommand(CLI::App& root);

    int32_t execute() override;

    bool readersOnly = false;
    bool fidoPathsOnly = false;
    bool serials = false;

private:
    // Each fills its part of the listing, or reports its failure and returns -1.
    int32_t listReaders(DeviceListResult& listing);
    int32_t listFidoPaths(DeviceListResult& listing);
    int32_t listSerials(DeviceListResult& listing);
};
