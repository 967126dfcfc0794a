#include "app/NoCoreFiles.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void forbidCoreFiles() {
    // The hard limit too, so that nothing in the process raises it again.
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    // Also covers a core file piped to a handler, which ignores the size limit.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
