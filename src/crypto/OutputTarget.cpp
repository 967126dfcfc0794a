#include "crypto/OutputTarget.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdexcept>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int maximumLinkHops = 40;

std::runtime_error openFailure(const std::string& path) {
    return std::runtime_error("Failed to open file " + path);
}

// The folder part of a path, opened by the kernel; a relative one from base.
FileDescriptor openFolder(int base, const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return FileDescriptor(::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::string lastName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entry lies in a sticky, world-writable folder and belongs neither to the user running the
// program nor to the folder's owner: the kernel's test before it follows a link there
// (fs/namei.c, may_follow_link).
bool plantedByAnotherUser(const struct stat& entry, int folder) {
    struct stat holder {};
    if (::fstat(folder, &holder) != 0) {
        return true;
    }
    const bool shared = (holder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return shared && entry.st_uid != ::geteuid() && entry.st_uid != holder.st_uid;
}

// The links of /proc are the kernel's own: /proc/self/fd/1 names a pipe or a deleted file by a
// text that is no path, so only the kernel can follow it.
bool inProc(int folder) {
    struct statfs system {};
    return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// The text of the link the target names.
std::string linkText(const OutputTarget& link, const std::string& path) {
    std::array<char, PATH_MAX> text{};
    const ssize_t length =
        ::readlinkat(link.folder.get(), link.name.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<size_t>(length) == text.size()) {
        throw openFailure(path);
    }
    return {text.data(), static_cast<size_t>(length)};
}

// The descriptor that a link of /proc names by its number (/dev/fd/5 leads to
// /proc/self/fd/5), or -1.
int descriptorNamed(const OutputTarget& target) {
    const std::string& name = target.name;
    int number = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    return target.kernelLink && error == std::errc() && end == name.data() + name.size() ? number
                                                                                         : -1;
}

// The program's own descriptor that is the file, writable, or -1: the one a link of /proc
// names, else standard output, error or input (standard output first, so that /dev/stdout on
// a terminal that is also standard input is written as standard output). A regular file or
// pipe that the program has open only for reading is not written.
int ownDescriptorOf(const OutputTarget& target, const std::string& path) {
    bool readOnly = false;
    for (const int descriptor : {descriptorNamed(target), 1, 2, 0}) {
        struct stat open {};
        if (descriptor < 0 || ::fstat(descriptor, &open) != 0 ||
            open.st_dev != target.found.st_dev || open.st_ino != target.found.st_ino) {
            continue;
        }
        const int mode = ::fcntl(descriptor, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) {
            return descriptor;
        }
        readOnly = true;
    }
    // A device such as /dev/null is opened anew.
    if (readOnly && !S_ISCHR(target.found.st_mode)) {
        throw openFailure(path);
    }
    return -1;
}

OutputTarget existingTarget(OutputTarget target, const std::string& path) {
    using Kind = OutputTarget::Kind;
    if (S_ISDIR(target.found.st_mode)) {
        throw openFailure(path);
    }
    target.descriptor = ownDescriptorOf(target, path);
    if (target.descriptor >= 0) {
        target.kind = Kind::ownDescriptor;
    } else if (S_ISREG(target.found.st_mode) && !target.kernelLink) {
        target.kind = Kind::replace;
        // Handed back to another user there, the new text could be changed behind the user.
        target.keepModeAndOwner = !plantedByAnotherUser(target.found, target.folder.get());
    } else {
        target.kind = Kind::inPlace;
    }
    return target;
}

} // namespace

OutputTarget findOutputTarget(const std::string& path) {
    if (path.empty()) {
        throw openFailure(path);
    }
    // A relative link text starts from the folder of its link; AT_FDCWD is negative, so the
    // handle closes nothing.
    FileDescriptor base(AT_FDCWD);
    std::string current = path;
    for (int hop = 0; hop <= maximumLinkHops; ++hop) {
        OutputTarget target;
        target.folder = openFolder(base.get(), current);
        target.name = lastName(current);
        if (!target.folder.valid() || target.name.empty()) {
            throw openFailure(path);
        }
        const int folder = target.folder.get();
        const char* name = target.name.c_str();
        if (::fstatat(folder, name, &target.found, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                throw openFailure(path);
            }
            return target;
        }
        if (!S_ISLNK(target.found.st_mode)) {
            return existingTarget(std::move(target), path);
        }
        if (inProc(folder)) {
            target.kernelLink = true;
            if (::fstatat(folder, name, &target.found, 0) != 0) {
                throw openFailure(path);
            }
            return existingTarget(std::move(target), path);
        }
        if (plantedByAnotherUser(target.found, folder)) {
            throw openFailure(path);
        }
        current = linkText(target, path);
        base = std::move(target.folder);
    }
    throw openFailure(path);
}
