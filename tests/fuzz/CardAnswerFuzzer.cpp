// Feeds the device entry points card answers of any shape through the PC/SC function table:
// the reader list, the ATR and every answer come from the fuzz input (see FuzzedCard.h). No
// entry point may crash, throw, read or write out of bounds, or hand out more than the caller's
// buffer holds.
//
// The first input byte picks the operation (CardOperations.h). While answers are left, the
// operations after it in table order run on them, so that a recorded exchange of several
// entry points plays on; an input costs no more operations than it has answers for.

#include "CardOperations.h"
#include "FuzzedCard.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const CardOperation> operations = cardOperations();
    FuzzedCard card(data + 1, size - 1);
    size_t index = data[0] % operations.size();
    for (size_t done = 0; done < operations.size(); ++done) {
        operations[index].run();
        if (card.spent()) {
            break;
        }
        index = (index + 1) % operations.size();
    }
    return 0;
}
