// The Windows build's platform layer: the command line, the environment
// block, directory prefixes and the expansion of wildcard words on a
// case-insensitive file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "builder/arguments.h"
#include "builder/driver.h"
#include "platform/platform.h"
#include "platform/platform_win32.h"
#include "scratch_directory.h"

namespace {

using platform::win32::command_line_for;
using platform::win32::command_tail_of;
using platform::win32::find_in_environment_block;

// The tail starts right behind the program name and keeps the blank or tab that separates them.
// Leading blanks are skipped, and a name that opens with a double quote runs to its closing quote.
TEST(Win32CommandTail, IsEverythingBehindTheProgramName) {
    struct Case {
        std::string command_line;
        std::string tail;
    };
    // An unclosed opening quote takes the whole line as the name, leaving an empty tail. A quote
    // inside the name protects nothing: mkx"ref a" b.c splits at the first blank, so the tail is '
    // a" b.c'.
    const Case cases[] = {
        {"", ""},
        {"mkxref", ""},
        {"mkxref ", " "},
        {"mkxref *.c", " *.c"},
        {"mkxref\t-a  main.c", "\t-a  main.c"},
        {"C:\\tools\\mkxref.exe 'a b.c'", " 'a b.c'"},
        {"\"C:\\Program Files\\mkxref.exe\" \"a b.c\" x.c", " \"a b.c\" x.c"},
        {"\"C:\\Program Files\\mkxref.exe\"", ""},
        {"\"mkxref\"-a", "-a"},
        {"\"C:\\no closing quote\\mkxref.exe -a", ""},
        {"  mkxref a.c", " a.c"},
        {"mkx\"ref a\" b.c", " a\" b.c"},
        {"mkxref a.c\r\nb.c", " a.c\r\nb.c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_tail_of(c.command_line), c.tail)
            << testing::PrintToString(c.command_line);
    }
}

// The words of a whole command line as the builder takes them.
std::vector<std::string> words_of_command_line(const std::string& command_line) {
    // The program name has to go first, because its quoting follows different rules from those of
    // the words behind it.
    std::string tail = command_tail_of(command_line);
    std::vector<std::string> words;
    size_t position = 0;
    std::string word;
    // The position and the quote character live outside the loop, so that what next_token stores
    // in them is still there for its next call.
    char quote_char = 0;
    // The result decides when to stop, not the word, since '' is a valid empty word that must be
    // kept.
    while (next_token(tail, position, word, quote_char) == 1) {
        words.push_back(word);
    }
    return words;
}

// The finder splits at blanks and tabs alone. Quotes are ordinary characters to it, so "ma in"
// gives two words, each with one quote still attached.
TEST(Win32CommandTail, GivesTheFinderWordsWithoutQuoting) {
    struct Case {
        std::string command_line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"defjump", {}},
        {"defjump  main ", {"main"}},
        {"\"C:\\Program Files\\defjump.exe\"\tparse_*", {"parse_*"}},
        {"defjump \"ma in\"", {"\"ma", "in\""}},
        {"defjump 'x' -?", {"'x'", "-?"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::win32::words_of(command_tail_of(c.command_line)), c.words)
            << testing::PrintToString(c.command_line);
    }
}

// Double quotes, single quotes and backquotes each group a word, but only at its start; the quote
// in un"quoted.c stays as text.
TEST(Win32CommandTail, GetsTheBuilderQuotingRulesAsTyped) {
    struct Case {
        std::string command_line;
        std::vector<std::string> words;
    };
    // A closing quote ends the word and the text glued to it is dropped, so "x.c"glued.c gives
    // x.c. A backslash does not escape a quote, which lets "C:\dir\" end as typed, and an unclosed
    // quote runs to the end with its trailing blanks.
    const Case cases[] = {
        {"\"C:\\Program Files\\x\\mkxref.exe\"", {}},
        {"\"C:\\Program Files\\x\\mkxref.exe\" -a D:\\Src\\*.c", {"-a", "D:\\Src\\*.c"}},
        {"mkxref.exe \"a b.c\" 'c d.c' `e f.c`", {"a b.c", "c d.c", "e f.c"}},
        {"mkxref \"x.c\"glued.c un\"quoted.c", {"x.c", "un\"quoted.c"}},
        {"mkxref \"C:\\dir\\\" b.c", {"C:\\dir\\", "b.c"}},
        {"mkxref ''", {""}},
        {"mkxref 'open to the end  ", {"open to the end  "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words_of_command_line(c.command_line), c.words)
            << testing::PrintToString(c.command_line);
    }
}

// The name is quoted only when it holds a blank or a tab. The tail follows one blank unchanged,
// and that blank is written even for an empty tail.
TEST(Win32CommandLine, BeginsWithTheProgramName) {
    struct Case {
        std::string program;
        std::string tail;
        std::string line;
    };
    const Case cases[] = {
        {"C:\\bin\\ed.exe", "main.c -l140", "C:\\bin\\ed.exe main.c -l140"},
        {"C:\\bin\\ed.exe", "", "C:\\bin\\ed.exe "},
        {"C:\\Program Files\\ed.exe", "a.c", "\"C:\\Program Files\\ed.exe\" a.c"},
        {"ed\t.exe", "a.c", "\"ed\t.exe\" a.c"},
        {"ed.exe", "  two  blanks ", "ed.exe   two  blanks "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line_for(c.program, c.tail), c.line) << testing::PrintToString(c.program);
        // The started program finds its tail behind its name, with the one
        // blank that separates them.
        EXPECT_EQ(command_tail_of(c.line), " " + c.tail) << testing::PrintToString(c.program);
    }
}

TEST(Win32Environment, FindsAVariableByItsExactName) {
    // Each entry ends in a null and an empty entry ends the block. DEFJUMPEDITOR stands before
    // DEFJUMPEDIT to catch a match on a mere prefix, and the value with l%d=x shows that only the
    // first equals sign behind the name separates.
    const char block[] =
        "=C:=C:\\work\0"
        "Path=C:\\windows\0"
        "defjumpedit=lower %s\0"
        "DEFJUMPEDITOR=longer %s\0"
        "DEFJUMPEDIT=C:\\bin\\ed.exe %s -l%d=x\0"
        "EMPTY=\0"
        "\0";
    struct Case {
        std::string name;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {"DEFJUMPEDIT", true, "C:\\bin\\ed.exe %s -l%d=x"},
        {"defjumpedit", true, "lower %s"},
        {"DefJumpEdit", false, ""},
        {"DEFJUMPEDI", false, ""},
        {"EMPTY", true, ""},
        {"Path", true, "C:\\windows"},
        {"PATH", false, ""},
    };
    for (const Case& c : cases) {
        // The preset text shows that a failed search leaves the caller's value alone, while
        // finding EMPTY overwrites it with an empty string.
        std::string value = "unchanged";
        EXPECT_EQ(find_in_environment_block(block, c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.found ? c.value : "unchanged") << c.name;
    }
    std::string value;
    // This literal is two null bytes, a block that ends before its first entry.
    EXPECT_FALSE(find_in_environment_block("\0", "DEFJUMPEDIT", value));
}

// Either slash counts, whichever comes last. Without one, a colon ends the prefix only as the
// second character, so d:*.c gives d: but ab:*.c gives nothing.
TEST(Win32DirectoryPrefix, EndsAtTheLastSeparatorOrAfterTheDrive) {
    struct Case {
        std::string word;
        std::string prefix;
    };
    const Case cases[] = {
        {"*.c", ""},
        {"Src\\*.c", "Src\\"},
        {"D:\\Src\\*.c", "D:\\Src\\"},
        {"d:*.c", "d:"},
        {"src/*.c", "src/"},
        {"a/b\\*.c", "a/b\\"},
        {"a\\b/*.c", "a\\b/"},
        {"\\*.c", "\\"},
        {"c:", "c:"},
        {":x", ""},
        {"ab:*.c", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::directory_prefix(c.word), c.prefix) << c.word;
    }
}

class Win32ExpandArguments : public ScratchDirectoryTest {
  protected:
    Win32ExpandArguments() : ScratchDirectoryTest("win32-args") {}

    void SetUp() override {
        // The base class goes first, because the relative names below must land in the scratch
        // directory.
        ScratchDirectoryTest::SetUp();
        // Directories named like C sources match *.c too, so an expansion that failed to skip
        // directories would show up in the lists. This call also makes Src, which the files below
        // need.
        std::filesystem::create_directories("Src/Sub.c");
        for (const char* name : {"Main.C", "util.c", "notes.txt", "Src/A.c", "Src/b.C", "-x.c"}) {
            // The temporary stream closes at the end of the statement, so each file is complete
            // before a test looks for it.
            std::ofstream(name) << "int f(void) {}\n";
        }
        std::filesystem::create_directory("Dir.c");
    }

    // The expanded words as typed or found, sorted, since the names of one
    // wildcard word come in the directory's own order.
    static std::vector<std::string> expand(const std::string& tail) {
        std::vector<std::string> words;
        for (const Argument& argument : expand_arguments(tail)) {
            words.push_back(argument.text);
        }
        std::sort(words.begin(), words.end());
        return words;
    }
    // The file arguments that the builder takes from them, sorted.
    static std::vector<std::string> files(const std::string& tail) {
        std::optional<Options> options = scan_options(expand_arguments(tail));
        // A failed expectation does not leave the function, hence the separate check before the
        // options are read.
        EXPECT_TRUE(options.has_value());
        std::vector<std::string> words;
        if (options) {
            for (const Argument& file : options->files) {
                words.push_back(file.text);
            }
        }
        std::sort(words.begin(), words.end());
        return words;
    }
};

// Matching ignores case and the found names come back in lower case. A found -x.c must count as a
// file although it looks like an option.
TEST_F(Win32ExpandArguments, LowercasesTheMatchesOfOrdinaryFiles) {
    EXPECT_EQ(files("*.c"), (std::vector<std::string>{"-x.c", "main.c", "util.c"}));
    EXPECT_EQ(files("*.C"), (std::vector<std::string>{"-x.c", "main.c", "util.c"}));
    EXPECT_EQ(files("M?IN.c"), (std::vector<std::string>{"main.c"}));
    EXPECT_EQ(files("*"), (std::vector<std::string>{"-x.c", "main.c", "notes.txt", "util.c"}));
}

TEST_F(Win32ExpandArguments, KeepsTheDirectoryPrefixLowercased) {
    EXPECT_EQ(files("SRC\\*.c"), (std::vector<std::string>{"src\\a.c", "src\\b.c"}));
    EXPECT_EQ(files("Src/*.c"), (std::vector<std::string>{"src/a.c", "src/b.c"}));
    std::string drive = root().root_name().string();
    // A network path would have a longer root name, and the drive case below would make no sense
    // for it.
    ASSERT_EQ(drive.size(), 2u);
    std::string lower_drive = drive;
    lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(drive[0])));
    // A drive without a slash means the current directory on that drive, here the scratch
    // directory.
    EXPECT_EQ(files(drive + "*.txt"), (std::vector<std::string>{lower_drive + "notes.txt"}));
    std::string absolute = root().string() + "\\Src\\*.c";
    std::string lower_absolute = absolute;
    std::transform(lower_absolute.begin(), lower_absolute.end(), lower_absolute.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Cutting the three characters of *.c leaves the lowercased prefix with its last backslash.
    lower_absolute.resize(lower_absolute.size() - 3);
    EXPECT_EQ(files(absolute),
              (std::vector<std::string>{lower_absolute + "a.c", lower_absolute + "b.c"}));
}

// Quoting turns expansion off, and a word without wildcards keeps its case. A pattern without
// matches stays as it is, as does S*\a.c, whose wildcard is in the directory part, even though
// Src\A.c exists.
TEST_F(Win32ExpandArguments, KeepsOtherWordsAsTyped) {
    EXPECT_EQ(expand("\"*.c\" Foo.C *.xyz S*\\a.c Nodir\\*.c"),
              (std::vector<std::string>{"*.c", "*.xyz", "Foo.C", "Nodir\\*.c", "S*\\a.c"}));
}

}  // namespace
