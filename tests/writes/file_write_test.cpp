// file_write_test.cpp -- the whole-or-nothing writer on a full disk, a missing folder and
// with the mode of the file it replaces; the whole-file reader beside it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "modules/base/file_read.h"
#include "modules/base/file_write.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

fs::path FreshDir(const std::string &name) {
    fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

size_t EntryCount(const fs::path &dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir))
        ++n;
    return n;
}

// A file-size limit for this process while it lives; SIGXFSZ ignored, so a write past the
// limit fails with EFBIG as on a full disk instead of ending the process.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

} // namespace

TEST(FileWrite, ReplacesTheFileWholeAndKeepsItsMode) {
    fs::path dir = FreshDir("fw_replace");
    fs::path target = dir / "a.bin";
    WriteFile(target, std::string("old"));
    chmod(target.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(target.string(), std::string(5000, 'n'), error)) << error;
    EXPECT_EQ(ReadText(target), std::string(5000, 'n'));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntryCount(dir), 1u); // no temporary file left beside it
}

TEST(FileWrite, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    fs::path dir = FreshDir("fw_full");
    fs::path target = dir / "a.bin";
    WriteFile(target, std::string("the old contents"));
    std::string error;
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(WriteFileAtomic(target.string(), std::string(100000, 'x'), error));
    }
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(ReadText(target), "the old contents");
    EXPECT_EQ(EntryCount(dir), 1u);

    // The streaming form fails at commit when a write along the way was cut short.
    AtomicFile f;
    ASSERT_TRUE(AtomicOpen(f, target.string(), error));
    {
        FileSizeLimit limit(4096);
        for (int i = 0; i < 100; ++i)
            std::fputs(std::string(1000, 'y').c_str(), f.file);
        EXPECT_FALSE(AtomicCommit(f, error));
    }
    EXPECT_EQ(ReadText(target), "the old contents");
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST(FileWrite, AFolderThatIsNotThereSaysWhy) {
    fs::path dir = FreshDir("fw_missing");
    std::string error;
    EXPECT_FALSE(WriteFileAtomic((dir / "no" / "a.bin").string(), std::string("x"), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(EntryCount(dir), 0u);
    // The named form puts the file before the reason.
    const std::string target = (dir / "no" / "b.bin").string();
    EXPECT_FALSE(WriteFileNamed(target, std::string("x"), error));
    EXPECT_EQ(error, "cannot write " + target + ": No such file or directory");
}

TEST(FileWrite, AnAbortedFileLeavesTheTargetAlone) {
    fs::path dir = FreshDir("fw_abort");
    fs::path target = dir / "a.bin";
    WriteFile(target, std::string("kept"));
    std::string error;
    {
        AtomicFile f;
        ASSERT_TRUE(AtomicOpen(f, target.string(), error));
        std::fputs("half", f.file);
        EXPECT_EQ(EntryCount(dir), 2u);
    } // gone without a commit
    EXPECT_EQ(ReadText(target), "kept");
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST(FileRead, ReadsTheWholeFileOrSaysWhyNot) {
    fs::path dir = FreshDir("fr_read");
    // Larger than the reader's chunk, with no two neighbouring chunks alike.
    std::string big(200003, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 65536);
    WriteFile(dir / "big.bin", big);
    WriteFile(dir / "empty.bin", std::string());
    std::string error;
    std::string text = "stale";
    ASSERT_TRUE(ReadWholeFile((dir / "big.bin").string(), text, error));
    EXPECT_EQ(text, big);
    std::vector<uint8_t> bytes{1, 2};
    ASSERT_TRUE(ReadWholeFile((dir / "empty.bin").string(), bytes, error));
    EXPECT_TRUE(bytes.empty());
    // A file whose size the system does not give up front is read to its end.
    ASSERT_TRUE(ReadWholeFile("/proc/self/status", text, error));
    EXPECT_NE(text.find("Pid:"), std::string::npos);

    // Only regular files are read: a FIFO with no writer and devices that never end are
    // refused at once, also behind a symbolic link.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.bin");
    fs::create_symlink("/dev/urandom", dir / "random.bin");
    // Over the limit is refused from the size alone: this file would take 64 MB.
    WriteFile(dir / "sparse.bin", std::string());
    fs::resize_file(dir / "sparse.bin", 64u << 20);
    struct Case {
        fs::path path;
        uint64_t limit;
        const char *reason;
        int err;
    } cases[] = {
        {dir / "missing.bin", kReadAnySize, "No such file or directory", ENOENT},
        {dir, kReadAnySize, "Is a directory", EISDIR},
        {dir / "big.bin", big.size() - 1, "file too large (the limit is 200002 bytes)", EFBIG},
        {"/proc/self/status", 10, "file too large (the limit is 10 bytes)", EFBIG},
        {dir / "sparse.bin", 16u << 20, "file too large (the limit is 16 MB)", EFBIG},
        {dir / "fifo", kReadAnySize, "not a regular file (a FIFO)", EINVAL},
        {dir / "zero.bin", kReadAnySize, "not a regular file (a device)", EINVAL},
        {dir / "random.bin", 1u << 20, "not a regular file (a device)", EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
        bytes = {1};
        error.clear();
        bool read = ReadWholeFile(c.path.string(), bytes, error, c.limit);
        int err = errno;
        EXPECT_FALSE(read);
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(err, c.err);
        EXPECT_TRUE(bytes.empty());
    }
    // Exactly at the limit is allowed.
    ASSERT_TRUE(ReadWholeFile((dir / "big.bin").string(), bytes, error, big.size()));
    EXPECT_EQ(bytes.size(), big.size());
}
