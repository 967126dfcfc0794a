/*
 * Creates the application and registers its seven commands in one fixed order. The program's main
 * and the describe tool both build through this function, so the JSON the describe tool prints
 * comes from the same commands that run.
 */
#include "program/BuildApplication.h"

#include "commands/InfoCommand.h"
#include "commands/ListCommand.h"
#include "commands/check/CheckCommand.h"
#include "commands/fido/FidoCommand.h"
#include "commands/otp/HotpCommand.h"
#include "commands/otp/TotpCommand.h"
#include "commands/piv/PivCommand.h"

std::unique_ptr<Application> buildApplication() {
    auto application = std::make_unique<Application>();
    // Registration order is the dispatch order: info, list, fido, totp, hotp, piv, check.
    application->add<InfoCommand>();
    application->add<ListCommand>();
    application->add<FidoCommand>();
    application->add<TotpCommand>();
    application->add<HotpCommand>();
    application->add<PivCommand>();
    application->add<CheckCommand>();
    return application;
}
