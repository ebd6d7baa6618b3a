#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/arguments.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

struct Word {
    std::string text;
    char quote;
    bool operator==(const Word&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Word& w) {
    return out << "{" << testing::PrintToString(w.text) << ", " << (w.quote ? w.quote : '0') << "}";
}

std::vector<Word> words_of(const std::string& tail) {
    std::vector<Word> words;
    size_t position = 0;
    std::string word;
    char quote_char = 0;
    while (next_token(tail, position, word, quote_char) == 1) {
        words.push_back({word, quote_char});
    }
    return words;
}

TEST(NextToken, SplitsTheTailWithItsQuotingRules) {
    struct Case {
        std::string tail;
        std::vector<Word> words;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n\f ", {}},
        {"a.c  b.c\tc.c", {{"a.c", 0}, {"b.c", 0}, {"c.c", 0}}},
        {"\"*.c\"", {{"*.c", '"'}}},
        {"'a b.c'", {{"a b.c", '\''}}},
        {"`a b`", {{"a b", '`'}}},
        {"'ab'cd ef", {{"ab", '\''}, {"ef", 0}}},
        {"ab\"cd ef\"", {{"ab\"cd", 0}, {"ef\"", 0}}},
        {"x 'open to the end  ", {{"x", 0}, {"open to the end  ", '\''}}},
        {"'' b", {{"", '\''}, {"b", 0}}},
        {"\"it's\" `say \"hi\"`", {{"it's", '"'}, {"say \"hi\"", '`'}}},
        {"a\vb", {{"a\vb", 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words_of(c.tail), c.words) << testing::PrintToString(c.tail);
    }
}

class ExpandArguments : public ScratchDirectoryTest {
  protected:
    ExpandArguments() : ScratchDirectoryTest("args") {}

    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        std::filesystem::create_directories("src/sub.c");
        for (const char* name :
             {"Main.c", "util.c", "notes.txt", ".hidden.c", "src/a.c", "src/B.c", "-x.c"}) {
            std::ofstream(name) << "int f(void) {}\n";
        }
        std::filesystem::create_directory("dir.c");
    }
    // The expanded words; the names of one wildcard word are sorted, since
    // they come in the directory's own order.
    static std::vector<std::string> expand(const std::string& tail) {
        std::vector<std::string> words;
        for (const Argument& argument : expand_arguments(tail)) {
            words.push_back(argument.text);
        }
        return words;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ExpandArguments, ExpandsUnquotedWildcardsToRegularFiles) {
    EXPECT_EQ(sorted(expand("*.c")), (std::vector<std::string>{"-x.c", "Main.c", "util.c"}));
    EXPECT_EQ(sorted(expand("src/*.c")), (std::vector<std::string>{"src/B.c", "src/a.c"}));
    EXPECT_EQ(expand("M?in.c"), (std::vector<std::string>{"Main.c"}));
    EXPECT_EQ(expand("*l.c"), (std::vector<std::string>{"util.c"}));
    EXPECT_EQ(sorted(expand("*")),
              (std::vector<std::string>{"-x.c", "Main.c", "notes.txt", "util.c"}));
}

TEST_F(ExpandArguments, SearchesATreeBelowADoubleStar) {
    // dir.c and src/sub.c are directories: entered, not taken; .hidden.c is
    // passed over.
    EXPECT_EQ(sorted(expand("**/*.c")),
              (std::vector<std::string>{"-x.c", "Main.c", "src/B.c", "src/a.c", "util.c"}));
    EXPECT_EQ(sorted(expand("src/**/*.c")), (std::vector<std::string>{"src/B.c", "src/a.c"}));
    EXPECT_EQ(expand("**/B.c"), (std::vector<std::string>{"src/B.c"}));
    EXPECT_EQ(expand("./**/B.c"), (std::vector<std::string>{"./src/B.c"}));
    // "**" elsewhere is no tree: in a name it is a '*', in a directory part
    // of another component a wildcard that nothing matches.
    EXPECT_EQ(sorted(expand("**.c")), (std::vector<std::string>{"-x.c", "Main.c", "util.c"}));
    EXPECT_EQ(expand("x**/*.c src/**x/*.c nodir/**/*.c"),
              (std::vector<std::string>{"x**/*.c", "src/**x/*.c", "nodir/**/*.c"}));
}

TEST_F(ExpandArguments, KeepsOtherWordsAsTyped) {
    EXPECT_EQ(
        expand("-a \"*.c\" Foo.C *.xyz nodir/*.c s*/a.c main.c"),
        (std::vector<std::string>{"-a", "*.c", "Foo.C", "*.xyz", "nodir/*.c", "s*/a.c", "main.c"}));
    EXPECT_EQ(expand("-*.q"), (std::vector<std::string>{"-*.q"}));
}

TEST_F(ExpandArguments, FlagsTheNamesThatAWildcardProduced) {
    std::vector<Argument> arguments = expand_arguments("-a u?il.c \"*.c\" *.xyz util.c -*.c");
    std::vector<std::string> texts;
    std::vector<bool> found_by_wildcard;
    for (const Argument& argument : arguments) {
        texts.push_back(argument.text);
        found_by_wildcard.push_back(argument.from_wildcard);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"-a", "util.c", "*.c", "*.xyz", "util.c", "-x.c"}));
    EXPECT_EQ(found_by_wildcard, (std::vector<bool>{false, true, false, false, false, true}));
    EXPECT_TRUE(expand_arguments("").empty());
}

// The lines of a text, sorted (a wildcard's matches come in the directory's
// order).
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    const std::string_view line_end = platform::text_line_end();
    for (size_t end; (end = text.find(line_end, start)) != std::string::npos;
         start = end + line_end.size()) {
        lines.push_back(text.substr(start, end + line_end.size() - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(ExpandArguments, LeavesOutNamesThatTheIndexCannotHoldWithAWarning) {
    for (const char* name :
         {"a b.c", "a\tb.c", "a\rb.c", "a\nb.c", "a\032b.c", "e\x1b[1m.c", "e\x7f.c"}) {
        std::ofstream(name) << "int f(void) {}\n";
    }
    const std::string left_out = ": warning: left out; funcs.txt can't hold this file name" +
                                 std::string(platform::text_line_end());

    testing::internal::CaptureStderr();
    std::vector<std::string> found = sorted(expand("*.c"));
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(found,
              (std::vector<std::string>{"-x.c", "Main.c", "e\x1b[1m.c", "e\x7f.c", "util.c"}));
    EXPECT_EQ(
        sorted_lines(warnings),
        (std::vector<std::string>{"a b.c" + left_out, "a^Ib.c" + left_out, "a^Jb.c" + left_out,
                                  "a^Mb.c" + left_out, "a^Zb.c" + left_out}));

    // Every match left out: the word stays, as for no match.
    testing::internal::CaptureStderr();
    EXPECT_EQ(expand("a?b.c x"), (std::vector<std::string>{"a?b.c", "x"}));
    EXPECT_EQ(sorted_lines(testing::internal::GetCapturedStderr()).size(), 5u);
}

// Directories read ahead on helper threads change nothing: the same names
// and warnings, in the same order, as one thread gives.
TEST_F(ExpandArguments, SearchesATreeAlikeOnAnyNumberOfThreads) {
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 4; ++b) {
            for (int c = 0; c < 3; ++c) {
                const std::string dir = "t/a" + std::to_string(a) + "/b" + std::to_string(b) +
                                        "/c" + std::to_string(c) + "/";
                std::filesystem::create_directories(dir + "empty");
                for (const char* name : {"x.c", "y.h", "z.c", "w b.c"}) {
                    std::ofstream(dir + name) << "";
                }
            }
            std::ofstream("t/a" + std::to_string(a) + "/b" + std::to_string(b) + ".c") << "";
        }
    }
    std::filesystem::create_directories("t/.git/d");
    std::ofstream("t/.git/d/h.c") << "";
    std::filesystem::create_directory_symlink("a1", "t/link");
    std::filesystem::create_symlink("a2/b0.c", "t/link.c");
    std::filesystem::create_symlink("nowhere.c", "t/dangling.c");

    const std::string tail = "t/**/*.c x.c **/b?.c";
    testing::internal::CaptureStderr();
    const std::vector<std::string> one = expand(tail);
    const std::string one_warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(one.size(), 6u * 4u * 3u * 2u + 6u * 4u + 1u + 1u + 6u * 4u);
    EXPECT_EQ(std::count(one.begin(), one.end(), "t/link.c"), 1);
    for (int threads : {2, 8, 64}) {
        testing::internal::CaptureStderr();
        std::vector<std::string> found;
        for (const Argument& argument : expand_arguments(tail, threads)) {
            found.push_back(argument.text);
        }
        EXPECT_EQ(found, one) << threads << " threads";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), one_warnings) << threads << " threads";
    }
}

TEST_F(ExpandArguments, WordsBeforeTheSearchKeepTheirWildcards) {
    std::vector<Argument> arguments = unexpanded_arguments("-j 2 **/*.c \"*.c\" main.c -*.c");
    std::vector<std::string> texts;
    std::vector<bool> wildcards;
    for (const Argument& argument : arguments) {
        texts.push_back(argument.text);
        wildcards.push_back(argument.from_wildcard);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"-j", "2", "**/*.c", "*.c", "main.c", "-*.c"}));
    EXPECT_EQ(wildcards, (std::vector<bool>{false, false, true, false, false, true}));
}

TEST_F(ExpandArguments, KeepsEveryMatchOfALargeDirectory) {
    std::filesystem::create_directory("many");
    for (int i = 0; i < 150; ++i) {
        std::ofstream("many/f" + std::to_string(i) + ".c") << "";
    }
    std::vector<std::string> found = expand("many/*.c one.c");
    EXPECT_EQ(found.size(), 151u);
    EXPECT_EQ(found.back(), "one.c");
}

}  // namespace
