#pragma once

// The program holds PINs, PUKs and keys: it writes no core file (Ctrl-\ at a prompt, a crash)
// and no other process of the same user may read its memory. Call first thing in main.
void forbidCoreFiles();
