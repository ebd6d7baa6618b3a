// The platform layer's replacement of a file whole: the target keeps its old
// bytes until the commit, nothing of the replacement is left behind whatever
// becomes of it, and what cannot be replaced is refused before anything is
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using Start = platform::FileReplacement::Start;

class FileReplacement : public ScratchDirectoryTest {
  protected:
    FileReplacement() : ScratchDirectoryTest("replace") {}

    static void write_file(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read_file(const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The bytes that the old target gives, after open() with COPY.
    static std::string old_bytes(platform::FileReplacement& replacement) {
        std::string bytes;
        unsigned char buffer[4096];
        long count;
        while ((count = replacement.old_target().read(buffer, sizeof buffer)) > 0) {
            bytes.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(count));
        }
        return bytes;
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
};

TEST_F(FileReplacement, TheTargetKeepsItsBytesUntilTheCommit) {
    write_file("funcs.txt", "old\r\n");
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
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
    ASSERT_TRUE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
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
        ASSERT_TRUE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
        std::fputs("new\r\n", replacement.stream());
        replacement.discard();
        EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
    }
    {
        platform::FileReplacement replacement;
        ASSERT_TRUE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
        std::fputs("new\r\n", replacement.stream());
    }
    EXPECT_EQ(read_file("funcs.txt"), "old\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));

    // Once the first is done, the directory can be locked again.
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
    EXPECT_TRUE(replacement.commit());
    EXPECT_EQ(read_file("funcs.txt"), "");
}

TEST_F(FileReplacement, AReaderOfTheTargetDoesNotHoldTheReplacementUp) {
    write_file("funcs.txt", "old\r\n");
    platform::InputFile reader;
    ASSERT_TRUE(reader.open("funcs.txt"));
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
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
    EXPECT_FALSE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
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
    EXPECT_FALSE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
    EXPECT_EQ(read_file("funcs.txt"), "old\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
}

TEST_F(FileReplacement, ALinkIsReplacedNotFollowed) {
    write_file("keys", "key\n");
    fs::create_symlink("keys", "funcs.txt");
    EXPECT_FALSE(platform::file_is_missing("funcs.txt"));
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt", Start::EMPTY, nullptr));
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

// With COPY the old target is opened for the copy: a regular file, or none
// at all (nothing of that name, a link that leads nowhere); anything else
// cannot be appended to.
TEST_F(FileReplacement, ACopyReadsTheOldTargetOrNoneAndRefusesWhatIsNoFile) {
    {
        platform::FileReplacement replacement;
        ASSERT_TRUE(replacement.open("funcs.txt", Start::COPY, nullptr));
        EXPECT_FALSE(replacement.old_target().is_open());
    }
    write_file("funcs.txt", "old\r\n");
    {
        platform::FileReplacement replacement;
        ASSERT_TRUE(replacement.open("funcs.txt", Start::COPY, nullptr));
        EXPECT_EQ(old_bytes(replacement), "old\r\n");
    }
    fs::remove("funcs.txt");
    fs::create_directory("funcs.txt");
    platform::FileReplacement replacement;
    EXPECT_FALSE(replacement.open("funcs.txt", Start::COPY, nullptr));
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
}

#if !defined(_WIN32)
TEST_F(FileReplacement, ACopyFollowsALinkOfTheUsersOwn) {
    write_file("index", "linked\r\n");
    fs::create_symlink("index", "funcs.txt");
    {
        platform::FileReplacement replacement;
        ASSERT_TRUE(replacement.open("funcs.txt", Start::COPY, nullptr));
        EXPECT_EQ(old_bytes(replacement), "linked\r\n");
        std::fputs("new\r\n", replacement.stream());
        EXPECT_TRUE(replacement.commit());
    }
    EXPECT_FALSE(fs::is_symlink("funcs.txt"));
    EXPECT_EQ(read_file("index"), "linked\r\n");

    fs::remove("funcs.txt");
    fs::create_symlink("nowhere", "funcs.txt");
    platform::FileReplacement replacement;
    ASSERT_TRUE(replacement.open("funcs.txt", Start::COPY, nullptr));
    EXPECT_FALSE(replacement.old_target().is_open());
}

// The new file has the permission bits of the file it copies, or 0666 less
// the umask when it copies none (also when an old index is only replaced).
TEST_F(FileReplacement, TheNewFileTakesItsBitsFromTheFileReadElseFromTheUmask) {
    const fs::perms old_bits =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    struct Case {
        Start start;
        bool old_index;
        fs::perms expected;
    };
    // What the umask leaves of 0666: the bits of a file made anew.
    write_file("probe", "");
    const fs::perms from_umask = fs::status("probe").permissions();
    fs::remove("probe");
    ASSERT_NE(from_umask, old_bits);
    const Case cases[] = {
        {Start::COPY, true, old_bits},
        {Start::COPY, false, from_umask},
        {Start::EMPTY, true, from_umask},
        {Start::EMPTY, false, from_umask},
    };
    for (const Case& c : cases) {
        fs::remove("funcs.txt");
        if (c.old_index) {
            write_file("funcs.txt", "old\r\n");
            fs::permissions("funcs.txt", old_bits);
        }
        platform::FileReplacement replacement;
        ASSERT_TRUE(replacement.open("funcs.txt", c.start, nullptr));
        EXPECT_TRUE(replacement.commit());
        EXPECT_EQ(fs::status("funcs.txt").permissions(), c.expected)
            << static_cast<int>(c.start) << " " << c.old_index;
    }
}
#endif

// A second replacement in the same directory waits for the first, and says
// so once before it waits.
TEST_F(FileReplacement, ASecondReplacementTellsOnceThatItWaitsAndThenTakesItsTurn) {
    static std::atomic<int> waits{0};
    waits = 0;
    auto first = std::make_unique<platform::FileReplacement>();
    ASSERT_TRUE(first->open("funcs.txt", Start::EMPTY, nullptr));
    std::fputs("first\r\n", first->stream());
    std::atomic<bool> second_done{false};
    bool second_opened = false;
    std::thread second([&] {
        platform::FileReplacement replacement;
        second_opened = replacement.open("funcs.txt", Start::COPY, [] { ++waits; }) &&
                        old_bytes(replacement) == "first\r\n";
        if (second_opened) {
            std::fputs("second\r\n", replacement.stream());
            second_opened = replacement.commit();
        }
        second_done = true;
    });
    for (int i = 0; i < 3000 && waits == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(second_done);
    EXPECT_TRUE(first->commit());
    second.join();
    EXPECT_TRUE(second_opened);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(read_file("funcs.txt"), "second\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"funcs.txt"}));
}

}  // namespace
