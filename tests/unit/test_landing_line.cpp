// The landing line: where a jump lands near an entry's line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/byte_reader.h"
#include "finder/landing_line.h"

namespace {

// "L:C" for a landing place, "none" for none.
std::string landing(const std::string& text, const std::string& name, int line,
                    int first_line = 1) {
    std::optional<LandingPlace> place = find_landing_line(text, name, line, first_line);
    return place ? std::to_string(place->line) + ":" + std::to_string(place->column) : "none";
}

TEST(LandingLine, TheNearestLineWhereTheNameStandsAsADefinitionsName) {
    struct Case {
        const char* text;
        const char* name;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        // The name on the entry's own line.
        {"int f(void)\n{\n", "f", 1, "1:4"},
        // One to five lines above, behind the return type's line.
        {"static int\nparse(int a,\n      int b)\n", "parse", 3, "2:0"},
        // Blanks and TABs before '(' or the line's end; one CR before the end.
        {"int parse \t (int a)\n", "parse", 1, "1:4"},
        {"int\nparse\t\nx)\n", "parse", 3, "2:0"},
        {"int\nparse\r\nx)\n", "parse", 3, "2:0"},
        {"int\nparse\r\r\nx)\n", "parse", 3, "none"},
        // A whole word only: an identifier character on either side is not
        // the name; a later place on the same line may be.
        {"int parsed(int parse)\n", "parse", 1, "none"},
        {"int xparse(int a)\n", "parse", 1, "none"},
        {"int parse_x(int a) parse (\n", "parse", 1, "1:19"},
        // Followed by something else than '(' or the end: not the name's line.
        {"int parse(int a)\n", "parse", 2, "1:4"},
        {"x = parse + 1;\nint g(int parse)\n", "parse", 2, "none"},
        // Nearest first: the call below the definition's name is nearer.
        {"int parse(void)\n{\n  parse();\n}\n", "parse", 3, "3:2"},
        // Ten lines above at most: line 1 is eleven above line 12.
        {"parse(\n\n\n\n\n\n\n\n\n\n\nx)\n", "parse", 12, "none"},
        {"parse(\n\n\n\n\n\n\n\n\n\nx)\n", "parse", 11, "1:0"},
        // The last line may lack its LF; a line beyond the text is none.
        {"int f(void)", "f", 1, "1:4"},
        {"int f(void)\n", "f", 5, "1:4"},
        {"int f(void)\n", "f", 13, "none"},
        // No line, or no name: none.
        {"f(\n", "f", -1, "none"},
        {"f(\n", "f", 0, "none"},
        {"f(\n", "", 1, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(landing(c.text, c.name, c.line), c.expected) << c.text << " / " << c.name;
    }
}

TEST(LandingLine, AWindowOfLinesFromAStreamKeepsTheirNumbers) {
    std::string text;
    for (int k = 1; k <= 30; ++k) {
        text += k == 17 ? "int parse_args(int a,\n" : "line " + std::to_string(k) + "\n";
    }
    ByteReader reader{std::string_view(text)};
    int first_line = 0;
    std::string window = read_landing_lines(reader, 20, first_line);
    EXPECT_EQ(first_line, 10);
    EXPECT_EQ(window.substr(0, 8), "line 10\n");
    EXPECT_EQ(window.substr(window.size() - 8), "line 20\n");
    EXPECT_EQ(landing(window, "parse_args", 20, first_line), "17:4");

    // Near the top the window begins at line 1; a short file gives what it has.
    ByteReader top{std::string_view("a\nf(\n")};
    window = read_landing_lines(top, 5, first_line);
    EXPECT_EQ(first_line, 1);
    EXPECT_EQ(window, "a\nf(\n");
    EXPECT_EQ(landing(window, "f", 5, first_line), "2:0");

    // The window is cut at its limit.
    ByteReader cut{std::string_view("abcdef\nghij\n")};
    EXPECT_EQ(read_landing_lines(cut, 2, first_line, 9), "abcdef\ngh");
}

}  // namespace
