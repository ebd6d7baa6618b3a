// The checks an entry passes before its file is opened: the name the editor
// gets, names an editor would take for something else than a local file, and
// names of no regular file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "finder/entry_check.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

bool every_name_exists(const std::string&) {
    return true;
}

bool no_name_exists(const std::string&) {
    return false;
}

const std::string GUARD(platform::current_directory_prefix());
const std::string END(platform::text_line_end());

TEST(EditorFileName, PutsTheCurrentDirectoryInFrontOfOptionsCommandsAndHome) {
    struct Case {
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"a.c", "a.c"},
        {"-x.c", GUARD + "-x.c"},
        {"+x.c", GUARD + "+x.c"},
        {"~/x.c", GUARD + "~/x.c"},
        {"~x.c", GUARD + "~x.c"},
        {"x-+~.c", "x-+~.c"},
        {"../-x.c", "../-x.c"},
        {"/-x.c", "/-x.c"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editor_file_name(c.file), c.expected) << c.file;
    }
}

// A ':' in any component: remote files and archives (Emacs, Vim's plugins
// match such a component anywhere in the name), URLs.
TEST(CheckEntry, RefusesANameThatAnEditorTakesForNoLocalFile) {
    const char* names[] = {
        "/ssh:$(cd;touch${IFS}X)@h:/src/parse.c",
        "zipfile:a.zip::x.c",
        "./zipfile:a.zip::x.c",
        "v2/zipfile:a.zip::x.c",
        "tarfile:a.tar::x.c",
        "scp://host//x.c",
        "src/http://x.c",
        "/tmp/scp://x.c",
        "x.c:",
        ":",
#if !defined(_WIN32)
        "a:b",  // on Windows a drive and a name
#endif
    };
    for (const char* name : names) {
        EntryCheck check = check_entry(name, "parse", every_name_exists);
        EXPECT_EQ(check.verdict, EntryVerdict::NOT_LOCAL) << name;
        EXPECT_EQ(check.message, "defjump: " + std::string(name) + ": not a local file name" + END);
    }
    // The name is shown as the console shows it.
    EXPECT_EQ(check_entry("\x1b]0;x:y\x07", "f", every_name_exists).message,
              "defjump: ^[]0;x:y^G: not a local file name" + END);
}

TEST(CheckEntry, PassesALocalRegularFileAndRefusesAnyOtherName) {
    EntryCheck open = check_entry("src/a.c", "parse_args", every_name_exists);
    EXPECT_EQ(open.verdict, EntryVerdict::OPEN);
    EXPECT_EQ(open.message, "");

    EntryCheck missing = check_entry("../src/a.c", "parse_args", no_name_exists);
    EXPECT_EQ(missing.verdict, EntryVerdict::NO_SUCH_FILE);
    EXPECT_EQ(missing.message, "defjump: ../src/a.c: no such file" + END);

    for (const char* name : {"parse/|!touch${IFS}X", "x.c:", "a b", "-n", "f;"}) {
        EntryCheck check = check_entry("a.c", name, every_name_exists);
        EXPECT_EQ(check.verdict, EntryVerdict::NOT_A_NAME) << name;
    }
    // The empty name of a section without entries is no name.
    EXPECT_EQ(check_entry("a.c", "", every_name_exists).verdict, EntryVerdict::NOT_A_NAME);
    EXPECT_EQ(check_entry("a.c", "parse/|!touch", every_name_exists).reason,
              "parse/|!touch: not a function name");
}

#if defined(_WIN32)
// A drive in front makes a name absolute; a ':' anywhere else is refused.
TEST(CheckEntry, TakesADriveInFrontAsPartOfALocalName) {
    EXPECT_EQ(check_entry("c:\\src\\a.c", "f", every_name_exists).verdict, EntryVerdict::OPEN);
    EXPECT_EQ(check_entry("c:a.c", "f", every_name_exists).verdict, EntryVerdict::OPEN);
    EXPECT_EQ(check_entry("c:\\zipfile:a.zip", "f", every_name_exists).verdict,
              EntryVerdict::NOT_LOCAL);
    EXPECT_EQ(check_entry("\\\\?\\c:\\a.c", "f", every_name_exists).verdict,
              EntryVerdict::NOT_LOCAL);
    EXPECT_EQ(editor_file_name("c:-x.c"), "c:-x.c");
}
#endif

// The real file system: a regular file, through a link too, passes; a
// directory or a name of nothing does not.
TEST(CheckEntry, AsksTheFileSystemWhetherTheFileIsRegular) {
    namespace fs = std::filesystem;
    const ScratchDirectory scratch("entry");
    const fs::path& root = scratch.path();
    fs::create_directories(root / "dir.c");
    std::ofstream(root / "a.c") << "int f(void) {}\n";
    EXPECT_EQ(check_entry((root / "a.c").string(), "f").verdict, EntryVerdict::OPEN);
    EXPECT_EQ(check_entry((root / "dir.c").string(), "f").verdict, EntryVerdict::NO_SUCH_FILE);
    EXPECT_EQ(check_entry((root / "b.c").string(), "f").verdict, EntryVerdict::NO_SUCH_FILE);
#if !defined(_WIN32)
    fs::create_symlink("a.c", root / "link.c");
    fs::create_symlink("nowhere.c", root / "dangling.c");
    EXPECT_EQ(check_entry((root / "link.c").string(), "f").verdict, EntryVerdict::OPEN);
    EXPECT_EQ(check_entry((root / "dangling.c").string(), "f").verdict, EntryVerdict::NO_SUCH_FILE);
#endif
}

}  // namespace
