/*
 * Reads a whole PIV data object by adapting a C entry point to readSized's size protocol.
 */
#include "commands/piv/PivObjectRead.h"

#include "commands/SizedRead.h"

std::vector<uint8_t> readPivObject(const std::string& readerName, PivObjectEntryPoint entryPoint) {
    return readSized<uint8_t, uint64_t>([&readerName, entryPoint](uint8_t* data, uint64_t* size) {
        return entryPoint(readerName.c_str(), data, size);
    });
}
