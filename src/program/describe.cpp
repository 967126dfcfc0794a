// quenlix-key-describe: prints the program's command line as one JSON document, from the same
// application the program builds. The build generates the completions and the man page's
// option lists from it.
#include "program/BuildApplication.h"
#include "program/InterfaceDescription.h"

#include <iostream>

int main() {
    const std::unique_ptr<Application> application = buildApplication();
    std::cout << describeInterface(*application).dump(2) << '\n';
    return std::cout.flush() ? 0 : 1;
}
