#pragma once

#include "device/piv/Piv.h"

// While it lives, the device library has "Touch your Quenlix Key to confirm the signature"
// written to standard error right before it asks the card to sign with a key that waits for a
// touch; the program would seem to hang otherwise.
class PivTouchPromptScope {
public:
    PivTouchPromptScope();
    ~PivTouchPromptScope();

    PivTouchPromptScope(const PivTouchPromptScope&) = delete;
    PivTouchPromptScope& operator=(const PivTouchPromptScope&) = delete;

private:
    PivTouchPrompt previous;
};
