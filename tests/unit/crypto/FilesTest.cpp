/*
 * Tests readFile, checkWritable and writeFile on real files in a ScratchDirectory. readFile takes
 * a whole file up to maximumInputFileSize and waits for a FIFO's writer. writeFile replaces
 * regular files, writes to link targets while keeping the links, writes FIFOs and devices in
 * place, and follows a /dev/fd path to its descriptor. Failures are runtime_errors whose text
 * names the path; failureOf turns them into strings so each case compares one value.
 */
#include "crypto/Files.h"

#include "crypto/ScratchDirectory.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string textOf(const SecretBytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The failure's text, or "" when the call succeeded.
template <typename Call> std::string failureOf(Call call) {
    // Only std::runtime_error is caught; any other exception escapes and fails the test.
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(CryptoFiles, ReadFileTakesWholeFilesUpToTheBound) {
    const ScratchDirectory scratch;
    std::ofstream(scratch.path("empty"));
    std::ofstream(scratch.path("binary"), std::ios::binary) << std::string("a\0b\n", 4);
    std::ofstream(scratch.path("largest"), std::ios::binary)
        << std::string(maximumInputFileSize, 'x');
    std::filesystem::resize_file(scratch.path("largest"), maximumInputFileSize);
    std::ofstream(scratch.path("too-large"), std::ios::binary) << 'x';
    // Extending a one-byte file makes it exactly one byte over the bound without writing all of
    // it.
    std::filesystem::resize_file(scratch.path("too-large"), maximumInputFileSize + 1);
    std::filesystem::create_directory(scratch.path("folder"));

    struct Case {
        std::string path;
        std::string content; // when read
        std::string failure; // when refused
    };
    // /dev/zero never ends, so it is refused for size like a large file, while /dev/null reads as
    // empty. A directory fails at opening, just like a missing path.
    const std::vector<Case> cases = {
        {scratch.path("empty"), "", ""},
        {scratch.path("binary"), std::string("a\0b\n", 4), ""},
        {scratch.path("largest"), std::string(maximumInputFileSize, 'x'), ""},
        {scratch.path("too-large"), "", "Failed to read file PATH: larger than 1 MiB"},
        {"/dev/zero", "", "Failed to read file PATH: larger than 1 MiB"},
        {"/dev/null", "", ""},
        {scratch.path("folder"), "", "Failed to open file PATH"},
        {scratch.path("missing"), "", "Failed to open file PATH"},
    };
    for (const Case& c : cases) {
        std::string content;
        const std::string failure = failureOf([&] { content = textOf(readFile(c.path)); });
        std::string expected = c.failure;
        // The PATH placeholder is replaced with the case's own path before comparing.
        if (const size_t at = expected.find("PATH"); at != std::string::npos) {
            expected.replace(at, 4, c.path);
        }
        EXPECT_EQ(failure, expected) << c.path;
        // Sizes are compared first, so a mismatch reports a length instead of printing up to the
        // whole bound of text.
        EXPECT_EQ(content.size(), c.content.size()) << c.path;
        EXPECT_TRUE(content == c.content) << c.path;
    }
}

TEST(CryptoFiles, ReadFileWaitsForTheWriterOfAFifo) {
    const ScratchDirectory scratch;
    const std::string fifo = scratch.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until both ends are open, so the writer runs on its own thread while
    // readFile opens the reading end.
    auto writer = std::async(std::launch::async, [&] { std::ofstream(fifo) << "from a pipe"; });
    EXPECT_EQ(textOf(readFile(fifo)), "from a pipe");
    writer.get();
}

TEST(CryptoFiles, WriteFileReplacesRegularFilesAndWritesOthersInPlace) {
    const ScratchDirectory scratch;
    const std::string existing = scratch.path("existing.pem");
    // The old content is longer than the new, so any leftover tail would show if the file were
    // overwritten without being truncated.
    std::ofstream(existing) << "a much longer old content that must not survive";
    const std::string linkTarget = scratch.path("target.pem");
    std::ofstream(linkTarget) << "old";
    std::filesystem::create_symlink(linkTarget, scratch.path("link.pem"));
    // A dangling link is followed, and its target is created next to the link.
    std::filesystem::create_symlink("dangling-target.pem", scratch.path("dangling.pem"));

    struct Case {
        std::string path;   // written
        std::string holder; // the file that holds the text afterwards
    };
    const std::vector<Case> cases = {
        {existing, existing},
        {scratch.path("fresh.pem"), scratch.path("fresh.pem")},
        {scratch.path("link.pem"), linkTarget},
        {scratch.path("dangling.pem"), scratch.path("dangling-target.pem")},
    };
    for (const Case& c : cases) {
        checkWritable(c.path);
        writeFile(c.path, "new\n");
        EXPECT_EQ(fileText(c.holder), "new\n") << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.path("link.pem")));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.path("dangling.pem")));

    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(scratch.path("fresh.pem").c_str(), &status), 0);
    // A new file gets 0666 without the umask bits; with a umask of 022 that gives 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

    // A FIFO is written for its reader and stays a FIFO.
    const std::string fifo = scratch.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader opens the FIFO on another thread so that writeFile's open has a counterpart.
    auto reader = std::async(std::launch::async, [&] { return fileText(fifo); });
    checkWritable(fifo);
    writeFile(fifo, "through the pipe\n");
    EXPECT_EQ(reader.get(), "through the pipe\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // A device is written in place, and this call must not throw.
    writeFile("/dev/null", "into a device");

    // The files written, the link targets, the links and the FIFO; no temporary left over.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path("")),
                            std::filesystem::directory_iterator()),
              7);
}

TEST(CryptoFiles, WriteFileRefusesWhatCannotHoldAFile) {
    const ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.path("folder"));
    // A path in a missing folder, a directory, the empty path and a read-only kernel file are each
    // refused by both calls with the same message.
    for (const std::string& path : {scratch.path("missing/out.pem"), scratch.path("folder"),
                                    std::string(), std::string("/proc/version")}) {
        EXPECT_EQ(failureOf([&] { checkWritable(path); }), "Failed to open file " + path);
        EXPECT_EQ(failureOf([&] { writeFile(path, "x"); }), "Failed to open file " + path);
    }
    // The failed write leaves the directory in place.
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path("folder")));
}

// The rule for links in shared folders holds at every link of a chain, not only at the first.
TEST(CryptoFiles, WriteFileChecksEveryLinkOfAChain) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    constexpr uid_t nobody = 65534;
    const ScratchDirectory scratch;
    const std::string shared = scratch.path("shared");
    std::filesystem::create_directory(shared);
    // 01777 makes the folder world-writable with the sticky bit, which is the kind of shared
    // folder the link rule covers.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

    struct Case {
        std::string name;
        uid_t secondLinkOwner;
        bool followed;
    };
    // When another user owns the second link, the write stops there and the target is never
    // created. When root, the running user, owns it, the link is followed.
    for (const Case& c : {Case{"planted", nobody, false}, Case{"own", 0, true}}) {
        const std::string target = scratch.path(c.name + ".pem");
        const std::string second = shared + "/" + c.name + ".pem";
        const std::string first = scratch.path(c.name + "-link.pem");
        std::filesystem::create_symlink(target, second);
        ASSERT_EQ(::lchown(second.c_str(), c.secondLinkOwner, static_cast<gid_t>(-1)), 0);
        std::filesystem::create_symlink(second, first);

        const std::string failure = c.followed ? "" : "Failed to open file " + first;
        EXPECT_EQ(failureOf([&] { checkWritable(first); }), failure) << c.name;
        EXPECT_EQ(failureOf([&] { writeFile(first, "new\n"); }), failure) << c.name;
        EXPECT_EQ(std::filesystem::exists(target), c.followed) << c.name;
    }
}

// However /dev/fd/N is spelled, the text goes on descriptor N: appended here, not truncating.
TEST(CryptoFiles, WriteFileWritesOnTheDescriptorThatAPathOfProcLeadsTo) {
    const ScratchDirectory scratch;
    const std::string log = scratch.path("log");
    std::ofstream(log) << "first\n";
    // O_APPEND on the descriptor makes the text land after the old line, which reopening the path
    // with truncation would have lost.
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    // The extra /./ is one of the spellings that must still lead to the descriptor.
    writeFile("/dev/./fd/" + std::to_string(appending), "new\n");
    ::close(appending);
    EXPECT_EQ(fileText(log), "first\nnew\n");
}
