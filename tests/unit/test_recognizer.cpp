/*
 * Pins which function definitions are found in C text, at which line, and what is reported when
 * the text ends inside something unclosed. Most tests are tables of small sources that go through
 * definitions(), which builds an index section, reads its entries back and also compares the
 * section with that of the reference scan. Unclosed text goes through lost_in() instead, which
 * cuts the warning down to its kind and line. Some tests on very long text compare the bytes of
 * the section itself, and the last test calls extract_name directly. The tests share no state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/driver.h"
#include "builder/recognizer.h"
#include "platform/platform.h"
#include "test_support.h"
#include "tests/reference/reference_scan.h"

namespace {

// The definitions found in source, as "name@line" in file order. The plain
// reading of tests/reference must write the same section.
std::vector<std::string> definitions(const std::string& source) {
    // The name "t.c" must be the one that section_of puts in its heading, or the two sections
    // differ for every source. A difference is recorded without leaving the function, so the
    // caller's check of the list still runs.
    EXPECT_EQ(section_of(source), reference::index_section("t.c", source))
        << "the plain reading differs on " << testing::PrintToString(source);
    std::vector<std::string> found;
    for (const Entry& entry : read_index(section_of(source)).entries) {
        // Entries without a name are left out, so an empty list in a table means that no named
        // definition was found. The comparison above still covers such entries, because it takes
        // the whole section.
        if (!entry.name.empty()) {
            found.push_back(entry.name + "@" + std::to_string(entry.line));
        }
    }
    return found;
}

struct Case {
    const char* what;
    // A std::string and not a char pointer, because one source holds a NUL byte and has to carry
    // its length: "f\0g(a) {}" is 9 bytes, and a plain pointer would end it after the f.
    std::string source;
    // In file order and with repeats kept: a function written in both branches of a conditional is
    // expected twice, as f@2 and f@4.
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
        {"a macro call with a semicolon", "DECLARE(x);\nint f(void)\n{\n}\n", {"f@2"}},
        {"the end after a named group and more text", "int f(void) int", {}},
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
    // A failed row does not end the loop, so one run shows every row that a change to the rules
    // affects, each with its description.
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

TEST(Recognizer, ReadsCAsItIsWrittenToday) {
    const Case cases[] = {
        {"a parenthesis in a line comment", "// Copyright (c) 2019\nint f(void) {}\n", {"f@2"}},
        {"a quote in a line comment", "// don't\nint f(void) {}\n", {"f@2"}},
        {"a line comment at the end of the file", "int f(void) {}\n// end", {"f@1"}},
        {"a continued line comment", "// a \\\nint f(void) {}\nint g(void) {}\n", {"g@3"}},
        {"a comment opener in a string", "char *s = \"/*\";\nint f(void) {}\n", {"f@2"}},
        {"an address in a string", "char *u = \"http://x\";\nint f(void) {}\n", {"f@2"}},
        {"an unescaped LF in a literal", "char *s = \"abc\n;\nint f(void) {}\n", {"f@3"}},
        {"an apostrophe in an error directive", "#error don't\nint f(void) {}\n", {"f@2"}},
        {"an apostrophe in the prose of an #if 0",
         "#if 0\nit's prose\n#endif\nint f(void) {}\n",
         {"f@4"}},
        {"a continued define with CR LF line ends",
         "#define A(x) \\\r\n  b(x) {}\r\nint\r\nf(void)\r\n{\r\n}\r\n",
         {"f@4"}},
        {"a continued define with a blank after the hash",
         "# define A(x) \\\n  b(x) {}\nint f(void) {}\n",
         {"f@3"}},
        {"a continued conditional", "#if defined(A) && \\\n  g(x) {}\nint f(void) {}\n", {"f@3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

TEST(Recognizer, TakesNoKeywordForAName) {
    // A group behind a keyword is never a head, or "while (x) {}" would be indexed as while@1 and
    // the sizeof(long) of an old-style parameter would take the place of f. Keywords are compared
    // as whole words, which is why sizeof_x and if2 stay ordinary names.
    const Case cases[] = {
        {"statements at file level", "while (x) {}\nif (y) {}\nswitch (z) {}\n", {}},
        {"an attribute in front",
         "__attribute__((constructor)) static void init(void) {}",
         {"init@1"}},
        {"an attribute behind", "int f(void) __attribute__((cold)) {}", {"f@1"}},
        {"every spelling of one",
         "__attribute((a)) __declspec(b) _Alignas(8) int f(void) {}",
         {"f@1"}},
        {"a keyword group in an old-style parameter",
         "int f(a, buf) int a; char buf[sizeof(long)]; {}",
         {"f@1"}},
        {"a keyword in front of a pointer's group", "int (*p)(void);\nint g(void) {}", {"g@2"}},
        {"asm at file level", "asm(\".text\")\nint f(void) {}", {"f@2"}},
        {"a static assertion", "_Static_assert(1, \"x\")\nint f(void) {}", {"f@2"}},
        {"a name that holds a keyword",
         "int sizeof_x(void) {}\nint if2(void) {}",
         {"sizeof_x@1", "if2@2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

TEST(Recognizer, WaitsForTheBodyAcrossASemicolonOnlyRightBeforeIt) {
    // Old-style parameters put semicolons between a head and its body, so a semicolon alone does
    // not drop the head. The brace must then come straight behind a semicolon, with nothing but
    // white space, comments or directives between. In "int f(x) int x; struct s {" other words
    // stand there, so f is dropped and only g is found. Groups of pointers to functions leave the
    // waiting head alone, even "pfn (*gp)(int)", where a name stands in front of the group.
    const Case cases[] = {
        {"an old-style definition", "long foo(a, b)\nint a;\nchar *b;\n{\n}\n", {"foo@1"}},
        {"comments and a directive between", "int f(a) int a; /* x */\n#define Y\n{}", {"f@1"}},
        {"old-style pointers to functions",
         "int f(a, fp, gp) int a; void (*fp)(void); pfn (*gp)(int), (*hp)(int); {}",
         {"f@1"}},
        {"a declaration holding a group", "int a[ARRAY_SIZE(b)];\nint g(void) {}\n", {"g@2"}},
        {"a prototype with an attribute",
         "int f(void) __attribute__((alias(\"g\")));\nint h(void) {}\n",
         {"h@2"}},
        {"a prototype with a macro behind it",
         "int f(const char *s, ...) __printf(1, 2);\nint h(void) {}\n",
         {"h@2"}},
        {"a body behind other text",
         "int f(x) int x; struct s { int a; } y; int g(void) {}",
         {"g@1"}},
        {"the end of the text while waiting", "int f(a) int a;", {}},
        {"the end of the text after a macro call", "MODULE_LICENSE(\"GPL\")\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

TEST(Recognizer, GivesAMacroHeadsPlaceToTheDefinitionBehindIt) {
    // A literal in the group, or a digit at its start, marks a macro even behind another word:
    // "static __printf(1, 2) void f" gives f. In "static M({ \"x\" }) int f(void) {}" the literal
    // stands inside braces and does not count, so M stays. The mark is not passed on: in "static
    // M(\"x\") N(y) int f(void) {}" N takes the place of M and keeps it, because its own group has
    // no literal. A head that took the place and then proves to be a prototype leaves nothing
    // behind.
    const Case cases[] = {
        {"a literal in the macro's group", "SEC(\"x\") int f(void) {}", {"f@1"}},
        {"macros on both sides of a word",
         "SEC(\"x\") __failure __msg(\"...\") int f(void) {}",
         {"f@1"}},
        {"a second macro right behind", "SEC(\"x\") ATTR(y) int f(void) {}", {"f@1"}},
        {"on the line before", "ACPI_MODULE_NAME(\"x\")\nstatic int f(int a) {}", {"f@2"}},
        {"a digit begins the group",
         "static __printf(1, 2) void f(const char *s, ...) {}",
         {"f@1"}},
        {"a literal deep in the group", "static M((a, \"x\")) int f(void) {}", {"f@1"}},
        {"a literal in a block in the group does not count",
         "static M({ \"x\" }) int f(void) {}",
         {"M@1"}},
        {"the value is not inherited", "static M(\"x\") N(y) int f(void) {}", {"N@1"}},
        {"a macro line in front",
         "DECLARE(x)\nint f(void)\n{\n}\nint g(void) {}\n",
         {"f@2", "g@5"}},
        {"macros behind a head", "void f(x) FUNC_ATTR_A FUNC_ATTR_B(1) {}", {"f@1"}},
        {"no word between a group and the name behind it",
         "DEFINE_A(x)\nDEFINE_B(y) f(void) {}",
         {"DEFINE_A@1"}},
        {"the place taken by a prototype", "SEC(\"x\") int f(void);\nint g(void) {}", {"g@2"}},
        {"the place taken, then the end", "SEC(\"x\") int f(void)", {}},
        {"behind a semicolon a candidate starts anew",
         "int a[N(b)];\nSEC(\"x\") int f(void) {}",
         {"f@2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

TEST(Recognizer, ReadsLinkageBlocksAsFileLevel) {
    // The brace behind extern and one literal opens no body, so definitions inside it are still at
    // file level. The match is strict: another word or a second literal before the brace makes it
    // an ordinary block, which hides the f inside. The opener and the closer may stand in separate
    // conditionals, as headers shared with C++ have them. A closer too many at file level is
    // ignored.
    const Case cases[] = {
        {"a linkage block", "extern \"C\" {\nint f(void) {}\n}\nint g(void) {}\n", {"f@2", "g@4"}},
        {"comments between", "extern /* c */ \"C\" // x\n{\nint f(void) {}\n}", {"f@3"}},
        {"opened and closed under conditionals",
         "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(void) {}\n"
         "#ifdef __cplusplus\n}\n#endif\nint g(void) {}\n",
         {"f@4", "g@8"}},
        {"nested ones",
         "extern \"C\" { extern \"C++\" { int f(void) {} } int g(void) {} }",
         {"f@1", "g@1"}},
        {"the text ends inside one", "extern \"C\" {\nint f(void) {}\n", {"f@2"}},
        {"a stray closer behind one", "extern \"C\" {\n}\n}\nint f(void) {}", {"f@4"}},
        {"extern without a brace", "extern \"C\" int f(void) {}", {"f@1"}},
        {"not the whole word", "xextern \"C\" {\nint f(void) {}\n}", {}},
        {"a word between", "extern \"C\" x {\nint f(void) {}\n}", {}},
        {"two literals", "extern \"A\" \"C\" {\nint f(void) {}\n}", {}},
        {"inside a group it is no linkage",
         "M(extern \"C\" { int f(void) {} }) int g(void) {}",
         {"g@1"}},
        {"inside a block neither",
         "void h(void) { extern \"C\" { } }\nint g(void) {}",
         {"h@1", "g@2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

// Constructs that the rules as they stand read wrongly, kept here so that a
// change to them is seen.
TEST(Recognizer, KnownMisses) {
    // In the digit separator row, the apostrophe of 1'000 opens a character literal that lasts to
    // the line end and takes the semicolon with it. The initializer is then still open when the
    // head of f comes, so nothing is found.
    const Case cases[] = {
        {"a function returning a pointer to a function", "static void (*get(int x))(void) {}", {}},
        {"a name in parentheses", "int (isalpha)(int c) {}", {}},
        {"a macro that makes the name", "UVERBS_HANDLER(X)(int a) {}", {}},
        {"a macro call in front of a structure",
         "M(x)\nstruct s { int a; };\nint g(void) {}",
         {"M@1", "g@3"}},
        {"a return type made by a macro", "static ElfW(Addr) f(int x) {}", {"ElfW@1"}},
        {"a macro type behind the first semicolon",
         "int f(s, n) int n; STACK_OF(X509) *s; {}",
         {"STACK_OF@1"}},
        {"a digit separator", "int x = 1'000;\nint f(void) {}\n", {}},
        {"an attribute with arguments",
         "[[gnu::format(printf, 1, 2)]] int f(const char *s, ...) {}",
         {"format@1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definitions(c.source), c.found) << c.what;
    }
}

TEST(Recognizer, ReadsOnBehindConditionalsThatOpenBracesUnevenly) {
    // Once a branch leaves the brace depth changed, the later branches of the same conditional are
    // dropped. With two heads of one function, reading both would open two braces against one
    // closer and hide g inside the body; with the second dropped, f@2 and g@8 are found. Even
    // branches are read one after another, so an uneven elif behind an even if still counts and
    // only the else behind it goes. Dropped lines are counted, and conditionals nested in them
    // must be matched, so that an inner else or endif does not end the dropping early.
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
    // The section itself is not needed here; the call is made for what it stores in lost.
    section_of(source, Source::MEMORY, &lost);
    std::string warning = lost_text_warning("t.c", lost);
    // An empty warning means that nothing was lost. It has to return here, since the searches
    // below need the warning's words to be present.
    if (warning.empty()) {
        return "";
    }
    const std::string behind = "t.c:";
    // Must spell the words of lost_text_warning exactly, blanks included, because the positions
    // below are counted from where this text is found.
    const std::string kind = " warning: unclosed ";
    // Starts behind the colon that follows the file name, so it finds the one behind the line
    // number. For "t.c:2: warning: unclosed comment; ..." it is at 5, the number is the one
    // character from 4 on, and the result is "comment@2".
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
        {"a literal", "int f(void) {}\nchar *s = \"abc\\\nd", "literal@2"},
        {"a literal that a line end ends", "int f(void) {}\nchar *s = \"abc\n;\n", ""},
        {"a character literal in a directive line", "#error don't\nint f(void) {}\n", ""},
        {"a block", "int f(void) {}\nint g(void)\n{\n  if (x) {\n", "'{'@3"},
        {"a group", "int f(a,\n  b", "'('@1"},
        {"an initializer", "int f(void) {}\n\nint x = 5", "initializer@3"},
        {"a literal inside a block names the literal", "f() {\n  \"abc\\\n", "literal@2"},
        {"a comment behind a literal inside a block", "{\n'a' /* x\n", "comment@2"},
        {"a line comment names what is open around it", "int f(void) {\n// x", "'{'@1"},
        {"a line comment in a group", "f(a, // b\n", "'('@1"},
        {"a line comment at file level", "int x;\n// x", ""},
        {"an open linkage block", "extern \"C\" {\nint f(void) {}\n", ""},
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
        {"an unclosed literal in a dropped branch", "{\n#if A\n{\n#else\n'\\\n", "literal@5"},
    };
    for (const LostCase& c : cases) {
        EXPECT_EQ(lost_in(c.source), c.lost) << c.what;
    }
}

TEST(Recognizer, WarnsWithTheNameShownAndTheLine) {
    LostText lost{Unclosed::BLOCK, 12, true};
    // The ESC byte in the name comes out as the two characters ^[, so that a terminal does not act
    // on it. The first [ in the expected text belongs to that pair and the second is the name's
    // own.
    EXPECT_EQ(lost_text_warning("src/a\x1b[2Jb.c", lost),
              "src/a^[[2Jb.c:12: warning: unclosed '{'; the rest of the file is not indexed" +
                  std::string(platform::text_line_end()));
    // A default LostText stands for nothing lost and must give an empty text, which lost_in relies
    // on.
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
    // The bytes @ and ` come right before A and a in ASCII, and [ right after Z, so a range check
    // that is off by one takes them into the name. The byte 0xC1 is A with the top bit set, which
    // a check that drops that bit would accept.
    const std::string fronts[] = {"", "int ", "x@", "x[", "x`", "x\x7f", "x\xc1", "x\xdf", "x\xfa"};
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) {
            // The 13 characters repeat, so length 14 gives "abzXYZ_019qQAa". The name starts with
            // a letter at every length and has digits inside from length 8 on, which must not cut
            // it.
            name += alphabet[i % alphabet.size()];
        }
        for (const std::string& front : fronts) {
            EXPECT_EQ(definitions(front + name + "(x) {}\n"),
                      (std::vector<std::string>{name + "@1"}))
                << testing::PrintToString(front) << " " << length;
            // With the digit in front, the whole run of name bytes begins with 9, so there is no
            // name at all; the part behind the digit must not be taken instead.
            EXPECT_EQ(definitions(front + "9" + name + "(x) {}\n"), (std::vector<std::string>{}))
                << testing::PrintToString(front) << " " << length;
        }
    }
    // Name bytes fill the whole kept end of the text: the name is that end,
    // and none of the bytes in front of it.
    std::string source = std::string(9000, 'a') + "(x) {}\n";
    // Holds only while STATEMENT_TEXT_SIZE - 1 is no more than the 9000 bytes of the name; a
    // larger size needs a longer source. The line number is padded on the left: 1 stands behind
    // three blanks here, 40001 behind a single one in the test of long names.
    EXPECT_EQ(section_of(source),
              "\r\nt.c:\r\n\t" + std::string(STATEMENT_TEXT_SIZE - 1, 'a') + "   1;\r\n");
}

TEST(ExtractName, TakesTheIdentifierAtTheEnd) {
    struct NameCase {
        const char* text;
        const char* name;
    };
    // White space at the end is skipped, then the run of identifier bytes before it is the name. A
    // run that begins with a digit gives an empty name, so "x 1abc" gives neither abc nor x. The
    // last text is written as two literals because f is a hex digit and would otherwise become
    // part of the escape.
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
