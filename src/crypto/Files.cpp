#include "crypto/Files.h"

#include "crypto/FileDescriptor.h"
#include "crypto/OutputTarget.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>

namespace {

std::runtime_error openFailure(const std::string& path) {
    return std::runtime_error("Failed to open file " + path);
}

std::runtime_error readFailure(const std::string& path) {
    return std::runtime_error("Failed to read file " + path);
}

std::runtime_error writeFailure(const std::string& path) {
    return std::runtime_error("Failed to write file " + path);
}

// A new file beside the target in its folder, created with the user's umask; its name in the
// folder. Failures name the user's path.
std::string createTemporaryBeside(const OutputTarget& target, const std::string& path,
                                  FileDescriptor& file) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = target.name + ".tmp" + std::to_string(random());
        FileDescriptor candidate(::openat(target.folder.get(), name.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (candidate.valid()) {
            std::swap(file, candidate);
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    throw openFailure(path);
}

bool writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = ::write(fd, text.data() + written, text.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        written += static_cast<size_t>(result);
    }
    return true;
}

// Opens the file where it is; a name that became a link since it was looked at is not
// followed, unless it is a link of /proc.
FileDescriptor openInPlace(const OutputTarget& target, int flags) {
    const int follow = target.kernelLink ? 0 : O_NOFOLLOW;
    return FileDescriptor(::openat(target.folder.get(), target.name.c_str(),
                                   O_WRONLY | O_NOCTTY | O_CLOEXEC | follow | flags));
}

// Path and text differ in kind, and every file helper takes the path first.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void writeInPlace(const OutputTarget& target, const std::string& path, const std::string& text) {
    if (target.kind == OutputTarget::Kind::ownDescriptor) {
        if (!writeAll(target.descriptor, text)) {
            throw writeFailure(path);
        }
        return;
    }
    FileDescriptor file = openInPlace(target, O_TRUNC);
    if (!file.valid()) {
        throw openFailure(path);
    }
    if (!writeAll(file.get(), text) || !file.close()) {
        throw writeFailure(path);
    }
}

// The replaced file's permission bits, and its owner and group where the process may set
// them: a user who may not give a file away keeps it.
bool takeOverModeAndOwner(const OutputTarget& target, int file) {
    if (!target.keepModeAndOwner) {
        return true;
    }
    const struct stat& old = target.found;
    if (::fchmod(file, old.st_mode & 0777) != 0) {
        return false;
    }
    if (::fchown(file, old.st_uid, old.st_gid) == 0) {
        return true;
    }
    if (errno != EPERM) {
        return false;
    }
    // The group alone, where the user belongs to it.
    return ::fchown(file, static_cast<uid_t>(-1), old.st_gid) == 0 || errno == EPERM;
}

// Path and text differ in kind, and every file helper takes the path first.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void replaceThroughTemporary(const OutputTarget& target, const std::string& path,
                             const std::string& text) {
    FileDescriptor file(-1);
    const std::string temporary = createTemporaryBeside(target, path, file);
    const int folder = target.folder.get();
    const bool written = takeOverModeAndOwner(target, file.get()) && writeAll(file.get(), text) &&
                         ::fsync(file.get()) == 0;
    if (!file.close() || !written ||
        ::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        throw writeFailure(path);
    }
}

} // namespace

SecretBytes readFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
        throw openFailure(path);
    }
    SecretBytes content;
    SecretBytes chunk(65536);
    for (;;) {
        const ssize_t result = ::read(file.get(), chunk.data(), chunk.size());
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            throw readFailure(path);
        }
        if (result == 0) {
            return content;
        }
        if (content.size() + static_cast<size_t>(result) > maximumInputFileSize) {
            throw std::runtime_error("Failed to read file " + path + ": larger than 1 MiB");
        }
        content.insert(content.end(), chunk.begin(), chunk.begin() + result);
    }
}

void checkWritable(const std::string& path) {
    const OutputTarget target = findOutputTarget(path);
    switch (target.kind) {
    case OutputTarget::Kind::ownDescriptor:
        return;
    case OutputTarget::Kind::inPlace:
        // Opening a FIFO would wait for its reader; opened without truncating, the check changes
        // nothing.
        if (!S_ISFIFO(target.found.st_mode) && !openInPlace(target, 0).valid()) {
            throw openFailure(path);
        }
        return;
    case OutputTarget::Kind::create:
    case OutputTarget::Kind::replace:
        FileDescriptor file(-1);
        ::unlinkat(target.folder.get(), createTemporaryBeside(target, path, file).c_str(), 0);
        return;
    }
}

// Path and text differ in kind, and every file helper takes the path first.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void writeFile(const std::string& path, const std::string& text) {
    const OutputTarget target = findOutputTarget(path);
    if (target.kind == OutputTarget::Kind::inPlace ||
        target.kind == OutputTarget::Kind::ownDescriptor) {
        writeInPlace(target, path, text);
    } else {
        replaceThroughTemporary(target, path, text);
    }
}
