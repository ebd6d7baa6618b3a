// The landing line: where a jump lands near an entry's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "finder/landing_line.h"
#include "landing_line_cases.h"

namespace {

// "L:C" for a landing place, "none" for none.
std::string landing(const std::string& text, const std::string& name, int line,
                    int first_line = 1) {
    std::optional<LandingPlace> place = find_landing_line(text, name, line, first_line);
    return place ? std::to_string(place->line) + ":" + std::to_string(place->column) : "none";
}

// One case of the table: its fields as the table's header describes them.
struct TableCase {
    std::string name;
    int line = 0;
    std::string expected;
    std::string text;
};

// The bytes of a quoted field from position on (at its opening '"'); position
// is left behind the closing one.
std::string unquote(const std::string& row, std::size_t& position) {
    std::string bytes;
    for (++position; position < row.size() && row[position] != '"'; ++position) {
        char c = row[position];
        if (c == '\\' && position + 1 < row.size()) {
            c = row[++position];
            if (c == 'n') {
                c = '\n';
            } else if (c == 'r') {
                c = '\r';
            } else if (c == 't') {
                c = '\t';
            } else if (c == 'x' && position + 2 < row.size()) {
                c = static_cast<char>(std::stoi(row.substr(position + 1, 2), nullptr, 16));
                position += 2;
            }
        }
        bytes += c;
    }
    ++position;
    return bytes;
}

// The next field of row from position on: quoted, or a word up to a blank.
std::string next_field(const std::string& row, std::size_t& position) {
    position = row.find_first_not_of(' ', position);
    if (position == std::string::npos) {
        position = row.size();
        return "";
    }
    if (row[position] == '"') {
        return unquote(row, position);
    }
    const std::size_t start = position;
    position = std::min(row.find(' ', start), row.size());
    return row.substr(start, position - start);
}

std::vector<TableCase> table_cases() {
    std::vector<TableCase> cases;
    std::istringstream table(LANDING_LINE_CASES);
    std::string row;
    while (std::getline(table, row)) {
        if (row.empty() || row[0] == '#') {
            continue;
        }
        std::size_t position = 0;
        TableCase c;
        c.name = next_field(row, position);
        c.line = std::stoi(next_field(row, position));
        c.expected = next_field(row, position);
        c.text = next_field(row, position);
        cases.push_back(c);
    }
    return cases;
}

TEST(LandingLine, TheNearestLineWhereTheNameStandsAsADefinitionsName) {
    const std::vector<TableCase> cases = table_cases();
    ASSERT_GT(cases.size(), 20u);
    for (const TableCase& c : cases) {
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
