// The search for the nearest index at or above a directory, which defjump,
// mkxref's update and the language server share: from the current directory
// it climbs by "../", from an absolute path by its components, and above its
// start it passes over an index that others may write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "index/index_search.h"
#include "tests/unit/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

class IndexSearchTest : public ScratchDirectoryTest {
  protected:
    IndexSearchTest() : ScratchDirectoryTest("search") {}
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        fs::create_directories(root() / "src/sub/deeper");
    }

    // The search from start: what it found, and the indexes passed over.
    std::string search(const std::string& start) {
        platform::InputFile index;
        NearestIndex found;
        std::vector<std::string> passed;
        IndexSearch result = find_nearest_index(start, index, found,
                                                [&](const std::string& p) { passed.push_back(p); });
        std::string outcome = result == IndexSearch::FOUND        ? "found"
                              : result == IndexSearch::UNREADABLE ? "unreadable"
                                                                  : "none";
        if (result == IndexSearch::FOUND && !index.is_open()) {
            outcome += " but not open";
        }
        if (result != IndexSearch::NONE) {
            outcome +=
                " " + found.path + " in " + found.directory + " " + std::to_string(found.levels);
        }
        for (const std::string& p : passed) {
            outcome += "; passed over " + p;
        }
        return outcome;
    }
};

TEST_F(IndexSearchTest, FindsTheNearestFromHereOrFromAnAbsoluteDirectory) {
    const std::string r = root().string();
    std::ofstream(root() / "funcs.txt") << "";
    fs::current_path(root() / "src/sub/deeper");
    EXPECT_EQ(search(""), "found ../../../funcs.txt in ../../../ 3");
    EXPECT_EQ(search(r + "/src/sub/deeper"), "found " + r + "/funcs.txt in " + r + "/ 3");
    std::ofstream(root() / "src/funcs.txt") << "";
    EXPECT_EQ(search(""), "found ../../funcs.txt in ../../ 2");
    EXPECT_EQ(search(r + "/src/sub/deeper/"), "found " + r + "/src/funcs.txt in " + r + "/src/ 2");
    EXPECT_EQ(search(r + "/src"), "found " + r + "/src/funcs.txt in " + r + "/src/ 0");
    fs::current_path(root() / "src");
    EXPECT_EQ(search(""), "found funcs.txt in  0");
}

TEST_F(IndexSearchTest, AboveItPassesOverWhatOthersMayWriteAndStopsAtWhatCannotBeRead) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows build keeps its own owner check, with no mode bits";
#endif
    const std::string r = root().string();
    std::ofstream(root() / "funcs.txt") << "";
    std::ofstream(root() / "src/funcs.txt") << "";
    fs::permissions(root() / "src/funcs.txt", fs::perms::others_write, fs::perm_options::add);
    fs::current_path(root() / "src/sub");
    EXPECT_EQ(search(""), "found ../../funcs.txt in ../../ 2; passed over ../funcs.txt");
    EXPECT_EQ(search(r + "/src/sub"),
              "found " + r + "/funcs.txt in " + r + "/ 2; passed over " + r + "/src/funcs.txt");
    // In the start directory any index counts.
    EXPECT_EQ(search(r + "/src"), "found " + r + "/src/funcs.txt in " + r + "/src/ 0");
    // An entry of the index's name that is no file it can read ends the search.
    fs::create_directories(root() / "src/sub/funcs.txt");
    EXPECT_EQ(search(""), "unreadable funcs.txt in  0");
}

}  // namespace
