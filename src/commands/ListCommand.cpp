#include "commands/ListCommand.h"

#include "app/Output.h"
#include "app/PcscHint.h"
#include "commands/KeyReaderSearch.h"
#include "device/transport/PcscFailure.h"
#include "fido/FidoDevice.h"
#include "fido/FidoDeviceList.h"

#include <string>
#include <vector>

ListCommand::ListCommand(CLI::App& root)
    : Command(root, "list", "List connected smartcard readers and FIDO device paths") {
    CLI::Option* readers = app->add_flag("-r,--reader", readersOnly, "List only smartcard readers");
    CLI::Option* fidoPaths =
        app->add_flag("-f,--fido-path", fidoPathsOnly, "List only FIDO device paths");
    app->add_flag("--serials", serials,
                  "List only the smartcard readers that hold a key, each with a tab and the key's "
                  "serial number (nothing after the tab when the key reports none)")
        ->excludes(readers)
        ->excludes(fidoPaths);
    // CLI11 keeps an exclusion on both options and checks it from the first one given, so the
    // message stays "--reader excludes --serials"; the help says it on the --serials line only,
    // and the lines of -r and -f read as they did before --serials came. A flag's option text
    // stands where its exclusions would; a blank one only pads the name column.
    readers->option_text(" ");
    fidoPaths->option_text(" ");
}

// No flag or both flags list both kinds.
int32_t ListCommand::execute() {
    DeviceListResult listing;
    ResultOutput<DeviceListResult> output = showAsBuilt(listing);
    if (serials) {
        listing.withSerials = true;
        return listSerials(listing) == 0 ? output.finish() : -1;
    }
    if (readersOnly || !fidoPathsOnly) {
        if (listReaders(listing) != 0) {
            return -1;
        }
        output.update();
    }
    if (readersOnly && !fidoPathsOnly) {
        return output.finish();
    }
    return listFidoPaths(listing) == 0 ? output.finish() : -1;
}

int32_t ListCommand::listReaders(DeviceListResult& listing) {
    std::vector<std::string> readers = keyReaderNames();
    if (readers.empty()) {
        return reportFailure("No smartcard readers found", pcscHintForMissingKey());
    }
    listing.readers.emplace();
    for (std::string& reader : readers) {
        listing.readers->push_back({std::move(reader), std::nullopt});
    }
    return 0;
}

// For scripts: no heading, one "reader<TAB>serial" line per key. The PC/SC lines of the readers
// probed go to standard error, so that standard output holds only what scripts read; the run
// ends with this action.
int32_t ListCommand::listSerials(DeviceListResult& listing) {
    sendPcscFailuresToStandardError(true);
    const auto readers = keyReaderSerials();
    if (readers.empty()) {
        return reportFailure("No smartcard readers found", pcscHintForMissingKey());
    }
    listing.readers.emplace();
    for (const auto& [reader, serialNumber] : readers) {
        listing.readers->push_back({reader, serialNumber});
    }
    return 0;
}

// Every FIDO2 authenticator is listed, not only keys; U2F-only devices are left out.
int32_t ListCommand::listFidoPaths(DeviceListResult& listing) {
    FidoDeviceList devices;
    std::vector<std::string> paths;
    for (const FidoDeviceEntry& device : devices.entries()) {
        std::string path = device.path();
        if (fidoIsFido2(path)) {
            paths.push_back(path);
        }
    }
    if (paths.empty()) {
        return reportFailure("No FIDO devices found. Plug in your Quenlix Key or try again with "
                             "administrator rights");
    }
    listing.fidoPaths = std::move(paths);
    return 0;
}
