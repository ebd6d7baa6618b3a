#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/driver.h"
#include "builder/recognizer.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// The definitions found in source, as "name@line" in file order.
std::vector<std::string> definitions(const std::string& source) {
    std::vector<std::string> found;
    for (const Entry& entry : read_index(section_of(source)).entries) {
        if (!entry.name.empty()) {
            found.push_back(entry.name + "@" + std::to_string(entry.line));
        }
    }
    return found;
}

struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> found;
};

TEST(Recognizer, TellsDefinitionsFromDeclarations) {
    const Case cases[] = {
        {"a prototype", "int f(int a);\n", {}},
        {"two prototypes in one declaration", "int f(int), g(char *);\n", {}},
        {"a definition with its brace on the next line",
         "\n\n\n\n\n\nint\nmain(int argc)\n{\n}\n",
         {"main@8"}},
        {"an old-style definition", "\n\n\n\nlong\nfoo(a, b)\nint a;\nchar *b;\n{\n}\n", {"foo@6"}},
        {"the line of the closing parenthesis",
         "int f(int a,\n      int b,\n      int c) {}\n",
         {"f@3"}},
        {"a return type ending in a star on the line before",
         "char *\nname(void)\n{}\n",
         {"name@2"}},
        {"comments around the group", "int f /* x */ (void) /* y\n */ {}\n", {"f@1"}},
        {"a pointer to a function", "int (*handler)(int);\n", {}},
        {"a pointer to a function with an initializer",
         "void (*p)(void) = 0;\nint g(){}\n",
         {"g@2"}},
        {"a pointer to a function returning a pointer", "char *(*fp)(int);\n", {}},
        {"a structure variable with an initializer", "struct s v = { 1, f(2) };\n", {}},
        {"a structure type", "struct s { int a; int (*b)(void); };\n", {}},
        {"a structure written out as the return type",
         "struct s { int a; } make(void)\n{\n}\n",
         {"make@1"}},
        {"a macro call followed by a function swallows the function",
         "DECLARE(x)\nint f(void)\n{\n}\nint g(void) {}\n",
         {"DECLARE@1", "g@5"}},
        {"a macro call with a semicolon", "DECLARE(x);\nint f(void)\n{\n}\n", {"f@2"}},
        {"the end after a named group and more text", "int f(void) int", {"f@1"}},
        {"the end after a named group and white space", "int f(void) \n\n", {}},
        {"an unclosed body after the group", "int f(void) {", {}},
        {"an empty group name", "(void) {}\nint g() {}", {"g@2"}},
        {"a name that begins with a digit", "9f() {}\n", {}},
        {"a function in both branches",
         "#ifdef A\nint f(void) {}\n#else\nint f(void) {}\n#endif\n",
         {"f@2", "f@4"}},
        {"a literal in front of the group", "x \"s\" (a) {}", {}},
        {"a block in front of the group", "{ } (a) {}", {}},
        {"a name behind white space of every kind", "f \t\r\f\n(a)\r\n{}", {"f@2"}},
        {"a vertical tab is no white space", "f\v(a) {}", {}},
        {"high bytes are no identifier characters", "f\xe9(a) {}", {}},
        {"a NUL byte ends the gathered text", std::string("f\0g(a) {}", 9), {"f@1"}},
        {"an empty file", "", {}},
        {"CR LF line ends", "int\r\nf(void)\r\n{\r\n}\r\n", {"f@2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

TEST(Recognizer, ReadsOnBehindConditionalsThatOpenBracesUnevenly) {
    const Case cases[] = {
        {"two heads of one loop in a body",
         "static int r(void){\n"
         "#if SQLITE_OS_WINCE || defined(SQLITE_WIN32_NO_OVERLAPPED)\n"
         "  while( !osReadFile(pFile->h, pBuf, amt, &nRead, 0) ){\n"
         "#else\n"
         "  while( !osReadFile(pFile->h, pBuf, amt, &nRead, &overlapped) &&\n"
         "         osGetLastError()!=ERROR_HANDLE_EOF ){\n"
         "#endif\n"
         "    if( retry() ) return 1;\n"
         "  }\n"
         "  return 0;\n"
         "}\n"
         "int after(void){ return 0; }\n",
         {"r@1", "after@12"}},
        {"two heads of one function",
         "#ifdef A\nint f(int a) {\n#else\nint f(void) {\n#endif\n  return 0;\n}\n"
         "int g(void) {}\n",
         {"f@2", "g@8"}},
        {"an uneven if, elif and else in a body",
         "void f(void) {\n#if A\n  if (a) {\n#elif B\n  if (b) {\n#else\n  {\n#endif\n"
         "    x();\n  }\n}\nvoid g(void) {}\n",
         {"f@1", "g@12"}},
        {"an even elif is read, an uneven else dropped",
         "void f(void) {\n#if A\n  a();\n#elif B\n  if (b) {\n#else\n  {\n#endif\n  }\n}\n"
         "void g(void) {}\n",
         {"f@1", "g@11"}},
        {"a branch that closes the body it stands in",
         "void f(void) {\n  x();\n#ifdef A\n}\n#else\n  y();\n}\n#endif\nvoid g(void) {}\n",
         {"f@1", "g@9"}},
        {"conditionals nested in a dropped branch",
         "void f(void) {\n#if A\n  if (a) {\n#else\n#  ifdef B\n  if (b) {\n#  else\n"
         "  if (c) {\n#  endif\n#endif\n    x();\n  }\n}\nvoid g(void) {}\n",
         {"f@1", "g@14"}},
        {"a dropped branch that runs to the end", "void f(void) {\n#if A\n{\n#else\n{\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

// What the text of source ended inside, as the warning names it with its
// line ("literal@3"), or "" when nothing was lost.
std::string lost_in(const std::string& source) {
    LostText lost;
    section_of(source, Source::MEMORY, &lost);
    std::string warning = lost_text_warning("t.c", lost);
    if (warning.empty()) {
        return "";
    }
    const std::string behind = "t.c:";
    const std::string kind = " warning: unclosed ";
    size_t colon = warning.find(':', behind.size());
    size_t kind_start = warning.find(kind) + kind.size();
    return warning.substr(kind_start, warning.find(';', kind_start) - kind_start) + "@" +
           warning.substr(behind.size(), colon - behind.size());
}

TEST(Recognizer, TellsWhatTheTextEndedInside) {
    struct LostCase {
        const char* what;
        std::string source;
        std::string lost;
    };
    const LostCase cases[] = {
        {"a comment", "int f(void) {}\n/* never\nclosed", "comment@2"},
        {"a literal", "int f(void) {}\nchar *s = \"abc\n\n", "literal@2"},
        {"a character literal in a directive line", "#error don't\nint f(void) {}\n", "literal@1"},
        {"a block", "int f(void) {}\nint g(void)\n{\n  if (x) {\n", "'{'@3"},
        {"a group", "int f(a,\n  b", "'('@1"},
        {"an initializer", "int f(void) {}\n\nint x = 5", "initializer@3"},
        {"a literal inside a block names the literal", "f() {\n  \"abc\n", "literal@2"},
        {"a comment inside a literal inside a block", "{\n\"a /* x\n", "comment@2"},
        {"a block inside a group names the block", "f(a, {\nb", "'{'@1"},
        {"a directive line at the end of a block", "{\n#define X 1", "'{'@1"},
        {"lines in front of the opening", "\n\n\n/*", "comment@4"},
        {"nothing lost", "int f(void) {}\n", ""},
        {"an empty file", "", ""},
        {"a directive line at the end", "int x;\n#include <a.h>", ""},
        {"a continued define at the end", "int x;\n#define A \\\n", ""},
        {"a lone slash at the end", "int x; /", ""},
        {"a lone star at the end", "int x; *", ""},
        {"a comment closed at the end", "int x; /**/", ""},
        {"a dropped branch that runs to the end", "{\n#if A\n{\n#else\n{ {", ""},
        {"an unclosed literal in a dropped branch", "{\n#if A\n{\n#else\n'\n", "literal@5"},
    };
    for (const LostCase& c : cases) {
        EXPECT_EQ(lost_in(c.source), c.lost) << c.what;
    }
}

TEST(Recognizer, WarnsWithTheNameShownAndTheLine) {
    LostText lost{Unclosed::BLOCK, 12, true};
    EXPECT_EQ(lost_text_warning("src/a\x1b[2Jb.c", lost),
              "src/a^[[2Jb.c:12: warning: unclosed '{'; the rest of the file is not indexed" +
                  std::string(platform::text_line_end()));
    EXPECT_EQ(lost_text_warning("a.c", LostText{}), "");
}

TEST(Recognizer, KeepsTheEndOfVeryLongGatheredText) {
    // More than a whole window of blank lines between two definitions.
    std::string source = "int a(void) {}\n" + std::string(10000, '\n') + "int b(void) {}\n";
    EXPECT_EQ(definitions(source), (std::vector<std::string>{"a@1", "b@10002"}));

    // A NUL that has left the window no longer ends the text.
    std::string with_nul = std::string("x\0", 2) + std::string(9000, ' ') + "f(void) {}";
    EXPECT_EQ(definitions(with_nul), (std::vector<std::string>{"f@1"}));
}

TEST(Recognizer, KeepsLongNamesAndLineNumbersWhole) {
    std::string name(300, 'n');
    std::string source = std::string(40000, '\n') + "int " + name + "(void) {}\n";
    EXPECT_EQ(section_of(source), "\r\nt.c:\r\n\t" + name + " 40001;\r\n");
}

TEST(Recognizer, TakesNamesOfEveryLengthWhole) {
    // Names around and beyond 16 bytes, behind bytes that are no name bytes
    // (some differ from a letter in one bit only), at the start of the text
    // and behind a digit.
    const std::string alphabet = "abzXYZ_019qQA";
    const std::string fronts[] = {"", "int ", "x@", "x[", "x`", "x\x7f", "x\xc1", "x\xdf", "x\xfa"};
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) {
            name += alphabet[i % alphabet.size()];
        }
        for (const std::string& front : fronts) {
            EXPECT_EQ(definitions(front + name + "(x) {}\n"),
                      (std::vector<std::string>{name + "@1"}))
                << testing::PrintToString(front) << " " << length;
            EXPECT_EQ(definitions(front + "9" + name + "(x) {}\n"), (std::vector<std::string>{}))
                << testing::PrintToString(front) << " " << length;
        }
    }
    // Name bytes fill the whole kept end of the text: the name is that end,
    // and none of the bytes in front of it.
    std::string source = std::string(9000, 'a') + "(x) {}\n";
    EXPECT_EQ(section_of(source),
              "\r\nt.c:\r\n\t" + std::string(STATEMENT_TEXT_SIZE - 1, 'a') + "   1;\r\n");
}

TEST(ExtractName, TakesTheIdentifierAtTheEnd) {
    struct NameCase {
        const char* text;
        const char* name;
    };
    const NameCase cases[] = {
        {"static int main", "main"},
        {"char *\nparse_args  \n\t", "parse_args"},
        {"", ""},
        {" \t\n", ""},
        {"int *", ""},
        {"x 1abc", ""},
        {"_start", "_start"},
        {"a.b", "b"},
        {"\xfe"
         "f",
         "f"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(extract_name(c.text), c.name) << testing::PrintToString(std::string(c.text));
    }
}

}  // namespace
