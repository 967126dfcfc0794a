/*
 * Installs a standard-error touch prompt for one scope, then restores the previously installed
 * prompt when the scope ends.
 */
#include "commands/piv/PivTouchPrompt.h"

#include <iostream>

namespace {

void promptForTouch() {
    std::cerr << "Touch your Quenlix Key to confirm the signature" << std::endl;
}

} // namespace

PivTouchPromptScope::PivTouchPromptScope() : previous(setPivTouchPrompt(promptForTouch)) {}

PivTouchPromptScope::~PivTouchPromptScope() {
    setPivTouchPrompt(previous);
}
