#pragma once

#include "crypto/FileDescriptor.h"

#include <string>
#include <sys/stat.h>

// Where writeFile puts its text. The folders of the path are the kernel's to find. The last name
// may be a symbolic link (to a file not there yet, too), and so may the last name of its text,
// and so on: each such link is followed only where the kernel's rule for shared folders
// (fs.protected_symlinks) would follow it, whatever the system's setting: the link belongs to
// the user running the program, or its folder is not both sticky and world-writable, or the
// link's owner also owns that folder. So a link that another user planted in /tmp leads
// nowhere.
struct OutputTarget {
    enum class Kind {
        // No file of that name yet: one is made through a temporary file beside it.
        create,
        // A regular file, replaced through a temporary file that takes its mode and owner.
        replace,
        // Another kind of file (a FIFO, a device, what a descriptor link of /proc leads to),
        // written where it is.
        inPlace,
        // The program's own standard output, error or input, or the descriptor N of /dev/fd/N,
        // written on that descriptor so that what follows on it comes after the text.
        ownDescriptor,
    };
    Kind kind = Kind::create;
    // The folder that holds the file (opened with O_PATH) and the file's name in it.
    FileDescriptor folder{-1};
    std::string name;
    // The file found (all kinds but create).
    struct stat found {};
    // For replace: the new file takes the old one's permission bits, and its owner and group
    // where the process may set them; not for a file of another user in a sticky,
    // world-writable folder, which is replaced by a file of the user as a new one would be.
    bool keepModeAndOwner = false;
    // The name is a link that the kernel made (/proc/self/fd/N), opened by following it.
    bool kernelLink = false;
    // For ownDescriptor.
    int descriptor = -1;
};

// std::runtime_error "Failed to open file <path>" for an empty path, a directory, a folder
// that cannot be opened, a link the rule above does not follow, a chain of more than 40 links,
// or a regular file that the program reads as its standard input.
OutputTarget findOutputTarget(const std::string& path);
