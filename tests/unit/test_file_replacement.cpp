// The platform layer's replacement of a file whole: the target keeps its old
// bytes until the commit, nothing of the replacement is left behind whatever
// becomes of it, and what cannot be replaced is refused before anything is
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class FileReplacement : public testing::Test {
  protected:
    void SetUp() override {
        saved = fs::current_path();
        root = fs::temp_directory_path() /
               ("xref-replace-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
                "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        fs::current_path(root);
    }
    void TearDown() override {
        fs::current_path(saved);
        std::error_code ignored;
        fs::permissions(root / "funcs.txt", fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    static void write_file(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read_file(const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names in the directory, sorted.
    static std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path saved;
    fs::path root;
};

TEST_F(FileReplacement, TheTargetKeepsItsBytesUntilTheCommit) {
    write_file("funcs.txt", "old\r\n");
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt"));
    std::fputs("new\r\n", replacement.stream());
    std::fflush(replacement.stream());
    EXPECT_EQ(read_file("funcs.txt"), "old\r\n");
    // The temporary file beside it is hidden from the builder's wildcards.
    std::vector<std::string> during = entries();
    ASSERT_GE(during.size(), 2u);
    for (const std::string& name : during) {
        EXPECT_TRUE(name == "funcs.txt" || name.rfind(".funcs.txt.", 0) == 0) << name;
    }
    EXPECT_TRUE(replacement.commit());
    EXPECT_EQ(read_file("funcs.txt"), "new\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
}

TEST_F(FileReplacement, AMissingTargetIsCreated) {
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt"));
    EXPECT_FALSE(fs::exists("funcs.txt"));
    std::fputs("new\r\n", replacement.stream());
    EXPECT_TRUE(replacement.commit());
    EXPECT_EQ(read_file("funcs.txt"), "new\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
}

TEST_F(FileReplacement, WhatIsNotCommittedLeavesNothingBehind) {
    write_file("funcs.txt", "old\r\n");
    {
        platform::FileReplacement replacement;
        ASSERT_TRUE(replacement.open("funcs.txt"));
        std::fputs("new\r\n", replacement.stream());
        replacement.discard();
        EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
    }
    {
        platform::FileReplacement replacement;
        ASSERT_TRUE(replacement.open("funcs.txt"));
        std::fputs("new\r\n", replacement.stream());
    }
    EXPECT_EQ(read_file("funcs.txt"), "old\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));

    // Once the first is done, the directory can be locked again.
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt"));
    EXPECT_TRUE(replacement.commit());
    EXPECT_EQ(read_file("funcs.txt"), "");
}

TEST_F(FileReplacement, AReaderOfTheTargetDoesNotHoldTheReplacementUp) {
    write_file("funcs.txt", "old\r\n");
    platform::InputFile reader;
    ASSERT_TRUE(reader.open("funcs.txt"));
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt"));
    std::fputs("new\r\n", replacement.stream());
    bool replaced = replacement.commit();
#if defined(_WIN32)
    // The reader shares the file for deletion, which lets Windows replace
    // it; Wine refuses all the same. Then the old file stays whole.
    if (!replaced) {
        EXPECT_EQ(read_file("funcs.txt"), "old\r\n");
    }
#else
    EXPECT_TRUE(replaced);
#endif
    if (replaced) {
        EXPECT_EQ(read_file("funcs.txt"), "new\r\n");
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
    // The reader goes on with the file it opened.
    unsigned char bytes[16];
    EXPECT_EQ(reader.read(bytes, sizeof bytes), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "old\r\n");
}

TEST_F(FileReplacement, ADirectoryIsRefused) {
    fs::create_directory("funcs.txt");
    platform::FileReplacement replacement;
    EXPECT_FALSE(replacement.open("funcs.txt"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
    EXPECT_TRUE(fs::is_directory("funcs.txt"));
}

TEST_F(FileReplacement, AFileThatMayNotBeWrittenIsRefused) {
    write_file("funcs.txt", "old\r\n");
    fs::permissions("funcs.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (std::ofstream("funcs.txt", std::ios::app)) {
        GTEST_SKIP() << "this user may write any file";
    }
    platform::FileReplacement replacement;
    EXPECT_FALSE(replacement.open("funcs.txt"));
    EXPECT_EQ(read_file("funcs.txt"), "old\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
}

TEST_F(FileReplacement, ALinkIsReplacedNotFollowed) {
    write_file("keys", "key\n");
    fs::create_symlink("keys", "funcs.txt");
    EXPECT_FALSE(platform::file_is_missing("funcs.txt"));
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt"));
    std::fputs("new\r\n", replacement.stream());
    EXPECT_TRUE(replacement.commit());
    EXPECT_FALSE(fs::is_symlink("funcs.txt"));
    EXPECT_EQ(read_file("funcs.txt"), "new\r\n");
    EXPECT_EQ(read_file("keys"), "key\n");

    fs::remove("funcs.txt");
    fs::create_symlink("nowhere/keys", "funcs.txt");
    EXPECT_TRUE(platform::file_is_missing("funcs.txt"));
}

TEST_F(FileReplacement, FileIsMissingOnlyWhenNothingHasTheName) {
    EXPECT_TRUE(platform::file_is_missing("funcs.txt"));
    write_file("funcs.txt", "");
    EXPECT_FALSE(platform::file_is_missing("funcs.txt"));
    fs::create_directory("dir");
    EXPECT_FALSE(platform::file_is_missing("dir"));
}

}  // namespace
