// file_write_test.cpp -- the whole-or-nothing writer on a full disk, a missing folder and
// with the mode of the file it replaces.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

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
