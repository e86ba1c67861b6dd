// regress_main.cpp -- runs a fuzz target's entry point over its seed corpus and every input
// kept from a finding, in the normal test suite (and under the sanitizers in the ASan build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesUnder(const fs::path &dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto &e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

void RunAll(const fs::path &dir) {
    for (const fs::path &f : FilesUnder(dir)) {
        SCOPED_TRACE(f.string());
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        // A crash, hang or sanitizer report ends the test; a clean return is the pass.
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

} // namespace

// Every seed, then every input kept from a finding (none kept yet is fine: the folder is
// where the next one goes).
TEST(FuzzRegress, SeedsAndKeptFindings) {
    const fs::path dir = fs::path(FUZZ_DATA_DIR) / "corpus" / FUZZ_TARGET;
    ASSERT_FALSE(FilesUnder(dir).empty()) << "no seeds in " << dir;
    RunAll(dir);
    RunAll(fs::path(FUZZ_DATA_DIR) / "findings" / FUZZ_TARGET);
}
