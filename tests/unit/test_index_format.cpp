/*
 * Checks the text format of the index from both sides. SectionWriter's output is compared byte for
 * byte, read_line and decimal_value are tried at their limits, and read_index returns the entries
 * that SectionReader delivers together with whether the reading ended in a format error. The
 * round-trip tests then join the two sides, so a change to the format has to be made in writer and
 * reader alike. A section is a heading, its entries and a terminator, written in that order, and
 * one without entries reads back as a single entry with an empty name and line -1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "test_support.h"

namespace {

// The section writer as the recognizer drives it.
void write_section(std::FILE* f, const std::string& file, const std::vector<Entry>& entries) {
    // Each section gets a writer of its own, so nothing is carried from one section to the next.
    SectionWriter section(f);
    section.write_heading(file);
    // The entry's file field is not written, as the heading names the file for the whole section.
    // Callers can therefore leave it empty.
    for (const Entry& e : entries) {
        section.write_entry(e.name, e.line);
    }
    // Needed for a section without entries too. The heading and the entries begin with their CR LF
    // and leave their own line open; the terminator closes it, with ";" behind the last number or,
    // after a bare heading, with a line of TAB and ";".
    section.write_terminator();
}

TEST(IndexWriter, WritesTheTwoFileExampleAndAppendsAThird) {
    std::string created = bytes_written([](std::FILE* f) {
        write_section(f, "main.c", {{"main", "", 12}, {"parse_args", "", 140}});
        write_section(f, "util.c", {});
    });
    std::string expected =
        "\r\n"
        "main.c:\r\n"
        "\tmain                       12\r\n"
        "\tparse_args                140;\r\n"
        "\r\n"
        "util.c:\r\n"
        "\t;\r\n";
    EXPECT_EQ(created, expected);
    // The size guards the padding, which is hard to check by eye: an entry here is a TAB, 25
    // places for the name and 4 for the number, so 30 bytes before its ";" or line end.
    EXPECT_EQ(created.size(), 91u);

    // A section brings its own empty line in front and ends with a complete line, so appending one
    // needs no knowledge of what the file already holds.
    std::string appended = bytes_written([](std::FILE* f) {
        write_section(f, "extra.c", {{"setup", "", 7}});
    });
    EXPECT_EQ(appended, "\r\nextra.c:\r\n\tsetup                       7;\r\n");
    EXPECT_EQ(appended.size(), 45u);
}

TEST(IndexWriter, EntryFieldsPadAndNeverGlueNameToNumber) {
    struct Case {
        std::string name;
        std::int32_t line;
        std::string bytes;
    };
    // One character short of the name field, and exactly filling it. With 24 the padding supplies
    // the blank before 1234. With 25 the blank before 999 comes from the number field; before 1000
    // neither field has one left, so the entry grows to 30 characters.
    const std::string n24(24, 'x');
    const std::string n25(25, 'y');
    const Case cases[] = {
        {"f", 1, "\r\n\tf                           1"},
        {n24, 12, "\r\n\t" + n24 + "   12"},
        {n24, 1234, "\r\n\t" + n24 + " 1234"},
        {n25, 999, "\r\n\t" + n25 + " 999"},
        // A number that fills its field gets a blank of its own.
        {n25, 1000, "\r\n\t" + n25 + " 1000"},
        {n25 + "zz", 65536, "\r\n\t" + n25 + "zz 65536"},
        {"g", 123456, "\r\n\tg                        123456"},
        {"h", -1, "\r\n\th                          -1"},
        {"", 5, "\r\n\t                            5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_written([&](std::FILE* f) {
                      write_section(f, "t.c", {{c.name, "", c.line}});
                  }),
                  "\r\nt.c:" + c.bytes + ";\r\n")
            << c.name << " " << c.line;
    }
}

TEST(IndexWriter, HeadingKeepsEveryByteOfTheName) {
    // The "%s" would be taken for a conversion if the name were ever used as a printf format, and
    // the inner colon must not be mistaken for the one that ends the heading.
    EXPECT_EQ(bytes_written([](std::FILE* f) { SectionWriter(f).write_heading("50%s_d:\\x.c"); }),
              "\r\n50%s_d:\\x.c:");
}

TEST(ReadLine, TakesAtMostRoomMinusOneBytes) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;  // lines until the first read that stores nothing
    };
    // Each Ctrl-Z ends its literal because C++ would read the letters c, d or a, f behind it as
    // further hex digits. In the row with 254 letters the first read takes those and one CR, 255
    // bytes, and stores 254; the second drops the other CR and stores "b" and the LF.
    const Case cases[] = {
        {"ab\r\ncd\r\n", {"ab\n", "cd\n"}},
        {"ab\ncd", {"ab\n", "cd"}},
        {"ab\x1a"
         "cd\n",
         {"ab", "cd\n"}},
        {"\x1a"
         "after",
         {}},
        {"\r\r\r", {}},
        {"\r\r\rx\n", {"x\n"}},
        {"", {}},
        // A CR counts toward the room although it is dropped.
        {std::string(254, 'a') + "\r\rb\n", {std::string(254, 'a'), "b\n"}},
        {std::string(300, 'q'), {std::string(255, 'q'), std::string(45, 'q')}},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.input);
        std::vector<std::string> lines;
        char buffer[256];
        // A result of 0 does not prove that the input is used up: a Ctrl-Z at the start of a line
        // also stores nothing, which is why the text behind it is not read here.
        while (read_line(buffer, 256, reader) != 0) {
            lines.push_back(buffer);
        }
        EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.input);
    }
}

// A line is whole when its LF, a Ctrl-Z or the end of the input comes
// within the room - 1 bytes that read_line takes, CR bytes counted; else the
// read tells that the line has not ended, even when the input ends right
// behind those bytes.
TEST(ReadLine, TellsWhetherTheLineEndedWithinTheRoom) {
    struct Case {
        std::string input;
        int room;
        std::string stored;
        // Tells apart two results that both store nothing: an empty input has ended, while 65,535
        // CR bytes fill the room and leave the line open.
        bool ended;
    };
    const std::string most(65534, 'a');  // one byte short of what the room takes
    // The room counts the terminating NUL, so 65,536 takes 65,535 bytes. 65,534 letters and an LF
    // just fit; with CR LF the CR is the last byte taken and the LF is left behind. A room of 4
    // takes all of "abc" but does not see that the input ends there, and a room of 1 takes
    // nothing.
    const Case cases[] = {
        {most + "\n", 65536, most + "\n", true},
        {most + "\nb", 65536, most + "\n", true},
        {most, 65536, most, true},
        {most + "\x1a", 65536, most, true},
        {most.substr(1) + "\r\n", 65536, most.substr(1) + "\n", true},
        {most + "a\n", 65536, most + "a", false},
        {most + "a", 65536, most + "a", false},
        {most + "a\x1a", 65536, most + "a", false},
        {most + "\r\n", 65536, most, false},
        {std::string(65535, '\r') + "\n", 65536, "", false},
        {std::string(65534, '\r') + "\n", 65536, "\n", true},
        {"", 65536, "", true},
        {"\x1a", 65536, "", true},
        {"abc\n", 4, "abc", false},
        {"ab\n", 4, "ab\n", true},
        {"abc", 4, "abc", false},
        {"ab", 4, "ab", true},
        {"a", 1, "", false},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.input);
        // Filled with a visible character so that the NUL checked below must have been written by
        // read_line.
        std::string buffer(static_cast<std::size_t>(c.room), '#');
        // Starts as the opposite of what is expected, so a flag that is never set fails the row.
        bool ended = !c.ended;
        int stored = read_line(buffer.data(), c.room, reader, ended);
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(stored)), c.stored)
            << c.input.size() << " bytes, room " << c.room;
        EXPECT_EQ(buffer[static_cast<std::size_t>(stored)], '\0');
        EXPECT_EQ(ended, c.ended) << c.input.size() << " bytes, room " << c.room;
    }
}

TEST(DecimalValue, SignsDigitsAndWrapping) {
    struct Case {
        const char* token;
        std::int32_t value;
    };
    // The rows fit this rule: any number of "+", then at most one "-", then digits up to the first
    // other character. "+-+5" is 0 because no digit follows the minus. Values wrap at 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1. The smallest value is written as a difference because
    // 2147483648 does not fit a 32-bit int before the minus applies.
    const Case cases[] = {
        {"140;", 140},
        {"+12", 12},
        {"++-7", -7},
        {"-", 0},
        {"x1", 0},
        {"12ab", 12},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"4294967297", 1},
        {"+-+5", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decimal_value(c.token), c.value) << c.token;
    }
}

TEST(SectionReader, ReadsEachRecordOfTheWriter) {
    // The same bytes that the writer's two-file example expects, which ties both tests to one
    // text.
    ReadResult r = read_index(
        "\r\nmain.c:\r\n\tmain                       12\r\n\tparse_args                140;\r\n"
        "\r\nutil.c:\r\n\t;\r\n");
    EXPECT_FALSE(r.format_error);
    EXPECT_EQ(r.entries,
              (std::vector<Entry>{
                  {"main", "main.c", 12}, {"parse_args", "main.c", 140}, {"", "util.c", -1}}));
}

struct ReaderCase {
    const char* what;
    std::string input;
    // What is delivered before the reading ends. A format error does not take back the entries in
    // front of it, so a row can have both.
    std::vector<Entry> entries;
    bool format_error;
};

// Shared by the test without a prefix and the one with prefixes. The table is built on the first
// call and lives until the program ends, so the reference stays valid.
const std::vector<ReaderCase>& editor_cases() {
    // The number is the second word of an entry, so a name glued to its digits is all name and the
    // line becomes -1. When a terminator is missing, the next heading is read as an entry of the
    // open section; "b.c:" is no function name, so the reading stops there and c.c is never
    // reached.
    static const std::vector<ReaderCase> cases = {
        {"LF line ends, blank lines, blanks and TABs",
         "a.c:\n\n \t \n\tf 3\n\n\tg\t4;\nb.c: ignored words\n\th 5;\n",
         {{"f", "a.c", 3}, {"g", "a.c", 4}, {"h", "b.c", 5}},
         false},
        {"missing terminator at the end",
         "\r\na.c:\r\n\tf   1\r\n\tg   2\r\n",
         {{"f", "a.c", 1}, {"g", "a.c", 2}},
         false},
        // The heading read as an entry has no function name.
        {"missing terminator before a heading",
         "\r\na.c:\r\n\tf   1\r\nb.c:\r\n\tg   2;\r\nc.c:\r\n\th 3;\r\n",
         {{"f", "a.c", 1}},
         true},
        {"long name glued to a four-digit number",
         "\r\na.c:\r\n\t" + std::string(25, 'n') + "1234;\r\n",
         {{std::string(25, 'n') + "1234", "a.c", -1}},
         false},
        {"drive prefix keeps its colon",
         "\r\nd:\\src\\a.c:\r\n\tf 1;\r\n",
         {{"f", "d:\\src\\a.c", 1}},
         false},
        {"a ';' inside a name ends nothing and is no name",
         "a.c:\n\tf 1\n\tf;x 1\n\tg 2;\n",
         {{"f", "a.c", 1}},
         true},
        {"a ';' behind the number ends the section",
         "a.c:\n\tf 1x;\nb.c:\n\tg 2;\n",
         {{"f", "a.c", 1}, {"g", "b.c", 2}},
         false},
        // Only letters, digits and '_' make a function name: what else an
        // editor could take for a command or an option is a format error.
        {"a function name holding a shell command",
         "\r\na.c:\r\n\tparse_args 1\r\n\tparse/|!touch${IFS}X 3;\r\n",
         {{"parse_args", "a.c", 1}},
         true},
        {"function names beginning like an option or holding a high byte",
         "\r\na.c:\r\n\t-n 1;\r\n\r\nb.c:\r\n\t\xc3\xa9t\xc3\xa9 1;\r\n",
         {},
         true},
        {"Ctrl-Z in a line ends that line only",
         "a.c:\n\tf 1\x1a\tg 2;\n",
         {{"f", "a.c", 1}, {"g", "a.c", 2}},
         false},
        {"Ctrl-Z at the start of a line ends the reading",
         "\r\na.c:\r\n\tf 1;\r\n\x1a\r\nb.c:\r\n\tg 2;\r\n",
         {{"f", "a.c", 1}},
         false},
        {"a heading without its colon",
         "\r\na.c:\r\n\tf 1;\r\n\r\nb.c\r\n",
         {{"f", "a.c", 1}},
         true},
        {"a file name with a blank", "\r\nmy file.c:\r\n\t;\r\n", {}, true},
        {"a heading longer than 255 bytes is read whole",
         "\r\n" + std::string(300, 'h') + ".c:\r\n\t;\r\n",
         {{"", std::string(300, 'h') + ".c", -1}},
         false},
        {"an entry line longer than 255 bytes is read whole",
         "\r\na.c:\r\n\t" + std::string(250, 'n') + " 1234;\r\n",
         {{std::string(250, 'n'), "a.c", 1234}},
         false},
        {"empty file", "", {}, false},
        {"only empty lines", "\r\n\r\n\n\r\n", {}, false},
    };
    return cases;
}

// Every line of the index, in either state, is read whole when it ends within
// 65,535 bytes (its CR and LF included), and is a format error otherwise:
// never split into pieces that read as entries or headings of their own.
TEST(SectionReader, ALineThatHasNotEndedWithin65535BytesIsAFormatError) {
    // TAB, the name, a blank, "7;", CR LF: the name's length and 6 bytes.
    const std::string name(65529, 'n');
    const std::string heading_name(65532, 'h');  // and ':', CR LF
    // The end of the input takes no byte but still has to be seen within the room. A last line
    // without a line end may therefore have 65,534 bytes: TAB, 65,530 letters, a blank and "7;".
    // One letter more is an error, whereas a Ctrl-Z may itself be byte 65,535.
    const std::vector<ReaderCase> cases = {
        {"an entry line of 65,535 bytes",
         "\r\na.c:\r\n\t" + name + " 7;\r\n",
         {{name, "a.c", 7}},
         false},
        {"an entry line of 65,536 bytes", "\r\na.c:\r\n\t" + name + "n 7;\r\n", {}, true},
        {"an entry line of 65,535 bytes with LF alone",
         "a.c:\n\t" + name + "n 7;\n",
         {{name + "n", "a.c", 7}},
         false},
        {"an entry of 65,534 bytes at the end",
         "a.c:\n\t" + name + "n 7;",
         {{name + "n", "a.c", 7}},
         false},
        {"an entry of 65,535 bytes at the end", "a.c:\n\t" + name + "nn 7;", {}, true},
        {"an entry line ended by a Ctrl-Z as its 65,535th byte",
         "a.c:\n\t" + name + "nn 7\x1a\tg 8;\n",
         {{name + "nn", "a.c", 7}, {"g", "a.c", 8}},
         false},
        {"an entry line with a Ctrl-Z as its 65,536th byte",
         "a.c:\n\t" + name + "nnn 7\x1a\tg 8;\n",
         {},
         true},
        {"the entries before a line too long stand",
         "\r\na.c:\r\n\tf 1\r\n\t" + name + "n 7;\r\n",
         {{"f", "a.c", 1}},
         true},
        {"a heading line of 65,535 bytes",
         "\r\n" + heading_name + ":\r\n\t;\r\n",
         {{"", heading_name, -1}},
         false},
        {"a heading line of 65,536 bytes", "\r\n" + heading_name + "h:\r\n\t;\r\n", {}, true},
        {"a line of blanks of 65,536 bytes", "\r\n" + std::string(65534, ' ') + "\r\n", {}, true},
        {"a line of CR bytes of 65,536 bytes",
         "a.c:\n\tf 1;\n" + std::string(65535, '\r') + "\n",
         {{"f", "a.c", 1}},
         true},
        {"a line of blanks of 65,535 bytes",
         "\r\n" + std::string(65533, ' ') + "\r\na.c:\r\n\t;\r\n",
         {{"", "a.c", -1}},
         false},
    };
    for (const ReaderCase& c : cases) {
        // "n" keeps the long names and "x" matches no name, so the length rule is tested on lines
        // that are delivered as well as on lines that are passed over.
        for (std::string_view prefix : {"", "n", "x"}) {
            ReadResult r = read_index(c.input, prefix);
            std::vector<Entry> kept;
            for (const Entry& e : c.entries) {
                // This also drops the record of an empty section unless the prefix is empty, since
                // its name is empty.
                if (e.name.starts_with(prefix)) {
                    kept.push_back(e);
                }
            }
            // Compared whole, but not printed: the names are long.
            EXPECT_TRUE(r.entries == kept)
                << c.what << ", prefix " << prefix << ": " << r.entries.size() << " entries";
            // The same for all three prefixes: passing over an entry must not hide an error in its
            // line.
            EXPECT_EQ(r.format_error, c.format_error) << c.what << ", prefix " << prefix;
        }
    }
}

TEST(SectionReader, AcceptsWhatEditorsAndTruncationLeave) {
    for (const ReaderCase& c : editor_cases()) {
        ReadResult r = read_index(c.input);
        EXPECT_EQ(r.entries, c.entries) << c.what;
        EXPECT_EQ(r.format_error, c.format_error) << c.what;
    }
}

TEST(SectionReader, PrefixPassesOverOtherNamesAndStillReadsEveryLine) {
    // 83 characters, which makes the entry line longer than the 64 bytes up to which the reader
    // takes a line apart in its buffer.
    const std::string long_name = "foo" + std::string(80, 'x');
    const ReaderCase cases[] = {
        {"a section ends on an entry that is passed over",
         "\r\na.c:\r\n\tfoo 1\r\n\tbar 2;\r\n\r\nb.c:\r\n\tfoo_x 3;\r\n",
         {{"foo", "a.c", 1}, {"foo_x", "b.c", 3}},
         false},
        {"a format error behind passed-over entries",
         "\r\na.c:\r\n\tbar 1\r\n\tbaz 2;\r\nbad\r\n",
         {},
         true},
        {"the ';' that ends a section is no part of the name",
         "\r\na.c:\r\n\tfoo;\r\n",
         {{"foo", "a.c", -1}},
         false},
        {"a name shorter than the prefix", "\r\na.c:\r\n\tfo 1\r\n\tf 2;\r\n", {}, false},
        {"a name passed over is checked all the same",
         "\r\na.c:\r\n\tfoo 1\r\n\tbar/|x 2\r\n\tfoo_y 3;\r\n",
         {{"foo", "a.c", 1}},
         true},
        {"a long name passed over is checked all the same",
         "\r\na.c:\r\n\tfoo 1\r\n\t" + std::string(80, 'b') + "+ 2;\r\n",
         {{"foo", "a.c", 1}},
         true},
        {"a line too long for the fast path",
         "\r\na.c:\r\n\t" + long_name + " 7\r\n\t" + long_name + "1;\r\n",
         {{long_name, "a.c", 7}, {long_name + "1", "a.c", -1}},
         false},
    };
    for (const ReaderCase& c : cases) {
        // Every row is read with this one prefix, so the expected entries are those whose names
        // begin with "foo", such as foo_x.
        ReadResult r = read_index(c.input, "foo");
        EXPECT_EQ(r.entries, c.entries) << c.what;
        EXPECT_EQ(r.format_error, c.format_error) << c.what;
    }
    // On every other input the prefix keeps exactly the entries whose names
    // begin with it, and the reading ends the same way.
    for (const ReaderCase& c : editor_cases()) {
        // "b.c" and "f;" can begin no valid function name, so nothing may be delivered for them,
        // though both occur as the first bytes of a line's text in the table.
        for (std::string_view prefix : {"f", "g", "b.c", "f;", "n"}) {
            // The reading without a prefix is the yardstick here; its own entries are checked by
            // the test before this one.
            ReadResult all = read_index(c.input);
            std::vector<Entry> kept;
            for (const Entry& e : all.entries) {
                if (e.name.starts_with(prefix)) {
                    kept.push_back(e);
                }
            }
            ReadResult r = read_index(c.input, prefix);
            EXPECT_EQ(r.entries, kept) << c.what << ", prefix " << prefix;
            EXPECT_EQ(r.format_error, all.format_error) << c.what << ", prefix " << prefix;
        }
    }
}

// Everything mkxref can write reads back exactly: function names of every
// length its statement text holds (1 to 8191 characters), line numbers over
// the whole 32-bit range the writer takes, its extremes and the field widths'
// edges among them, and file names of any bytes a heading can hold, up to the
// longest path the system opens. The sections are written as the recognizer
// writes them, and read from memory and from a file in the reader's pieces.
TEST(IndexRoundTrip, EverythingTheWriterWritesReadsBackExactly) {
    // The fixed seed gives the same numbers in each run, so a failure can be repeated. The order
    // that std::shuffle makes of them may still differ between standard libraries.
    std::mt19937 random(13);
    const std::string first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    const std::string rest = first + "0123456789";
    auto name_of_length = [&](std::size_t length) {
        // The first character comes from the set without digits, so the name is an identifier even
        // at length 1.
        std::string name(1, first[random() % first.size()]);
        while (name.size() < length) {
            name += rest[random() % rest.size()];
        }
        return name;
    };
    // Every byte but those a heading cannot hold (NUL, blank, TAB, CR, LF and
    // Ctrl-Z).
    auto file_name_of_length = [&](std::size_t length) {
        std::string file;
        while (file.size() < length) {
            // Gives 1 to 255, so NUL never comes up. A byte that is refused below does not
            // lengthen the name, and the loop goes on until the length is exact.
            char c = static_cast<char>(1 + random() % 255);
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\x1a') {
                file += c;
            }
        }
        return file;
    };
    // A minus takes a place in the number field, so -100 fills its four characters just as 1000
    // does.
    const std::int32_t extremes[] = {-2147483647 - 1,
                                     -2147483647,
                                     -100000,
                                     -1000,
                                     -999,
                                     -100,
                                     -10,
                                     -1,
                                     0,
                                     1,
                                     9,
                                     10,
                                     99,
                                     100,
                                     999,
                                     1000,
                                     1234,
                                     9999,
                                     10000,
                                     99999,
                                     100000,
                                     2147483646,
                                     2147483647};
    const std::size_t edge_lengths[] = {1, 23, 24, 25, 26, 250, 8190, 8191};

    // Each name length in turn, with the extremes and random numbers in turn;
    // at the edges of the name field and of the statement text, every extreme.
    std::vector<Entry> entries;
    for (std::size_t length = 1; length <= 8191; ++length) {
        // Even lengths walk through the 23 extremes; halving first makes the step 1, so length 2
        // takes index 1 and length 46 comes back to index 0. Odd lengths take a random 32-bit
        // pattern, which becomes a negative number about half the time.
        std::int32_t line = length % 2 == 0 ? extremes[length / 2 % std::size(extremes)]
                                            : static_cast<std::int32_t>(random());
        entries.push_back({name_of_length(length), "", line});
    }
    for (std::size_t length : edge_lengths) {
        for (std::int32_t line : extremes) {
            entries.push_back({name_of_length(length), "", line});
        }
    }
    // Without this, sections would hold names of nearly equal length; shuffled, long and short
    // lines follow each other and fall differently on the reader's pieces.
    std::shuffle(entries.begin(), entries.end(), random);

    std::vector<std::pair<std::string, std::vector<Entry>>> sections;
    std::vector<Entry> expected;
    for (std::size_t next = 0; next < entries.size();) {
        // Sections 0, 50, 100 and so on get a path of 4,095 bytes, the others 1 to 200.
        std::size_t file_length = sections.size() % 50 == 0 ? 4095 : 1 + random() % 200;
        std::string file = file_name_of_length(file_length);
        // Can be 0, which makes a section without entries and leaves next where it is; the loop
        // then draws again. The minimum keeps the last section from reaching past the end of
        // entries.
        std::size_t count = std::min<std::size_t>(random() % 60, entries.size() - next);
        std::vector<Entry> section(entries.begin() + static_cast<std::ptrdiff_t>(next),
                                   entries.begin() + static_cast<std::ptrdiff_t>(next + count));
        next += count;
        for (Entry& e : section) {
            e.file = file;
            expected.push_back(e);
        }
        // The reader reports an empty section as one entry, so the expected list needs it at this
        // very place to stay in step.
        if (section.empty()) {
            expected.push_back({"", file, -1});
        }
        sections.emplace_back(file, section);
    }
    std::string bytes = bytes_written([&](std::FILE* f) {
        for (const auto& [file, section] : sections) {
            write_section(f, file, section);
        }
    });

    ReadResult r = read_index(bytes);
    EXPECT_FALSE(r.format_error);
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(r.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(r.entries[i], expected[i]) << "entry " << i;
    }

    // Opened for binary update, so CR, LF and Ctrl-Z arrive unchanged, and removed when it is
    // closed.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Besides going back to the start, this is the positioning call that C requires between
    // writing to a stream and reading from it.
    std::rewind(file);
    ReadResult from_file;
    {
        // The inner block ends the reader's life before the file it reads from is closed.
        ByteReader reader(file);
        from_file = read_index(reader);
    }
    std::fclose(file);
    EXPECT_FALSE(from_file.format_error);
    // Compared as a truth value, since printing two lists with thousands of long names would bury
    // the result.
    EXPECT_TRUE(from_file.entries == expected);
}

TEST(IndexRoundTrip, EveryWrittenSectionReadsBackExactly) {
    std::mt19937 random(20261220);
    const std::string first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    const std::string rest = first + "0123456789";
    // Characters that occur in paths or mean something to printf. Blank, colon and control
    // characters are left out, so these names stay simpler than those of the test above.
    const std::string file_chars = rest + "./\\-+%#$!~";
    auto pick = [&](const std::string& from, size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i) {
            s += from[random() % from.size()];
        }
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::pair<std::string, std::vector<Entry>>> sections;
        std::vector<Entry> expected;
        int section_count = 1 + static_cast<int>(random() % 5);
        for (int s = 0; s < section_count; ++s) {
            std::string file = pick(file_chars, 1 + random() % 60) + ".c";
            std::vector<Entry> entries;
            // 0 to 5, so about one section in six is empty and must come back as its single
            // record.
            int entry_count = static_cast<int>(random() % 6);
            for (int e = 0; e < entry_count; ++e) {
                std::string name = pick(first, 1) + pick(rest, random() % 80);
                // Three numbers in four stay below 20,000, around the width of the number field;
                // the rest go up to 1,999,999,999 and overrun it.
                std::int32_t line = static_cast<std::int32_t>(
                    random() % 4 == 0 ? random() % 2000000000 : random() % 20000);
                entries.push_back({name, file, line});
                expected.push_back({name, file, line});
            }
            if (entries.empty()) {
                expected.push_back({"", file, -1});
            }
            sections.emplace_back(file, entries);
        }
        std::string bytes = bytes_written([&](std::FILE* f) {
            for (const auto& [file, entries] : sections) {
                write_section(f, file, entries);
            }
        });
        ReadResult r = read_index(bytes);
        // Ends the test at the first bad round and prints its whole index, which is short enough
        // here to read.
        ASSERT_FALSE(r.format_error) << bytes;
        ASSERT_EQ(r.entries, expected) << bytes;
    }
}

}  // namespace

namespace {

// With a smaller room the same rule holds at its end, also for a line that
// the reader would otherwise take apart in its buffer (up to 64 bytes).
TEST(SectionReader, ALineThatHasNotEndedWithinASmallRoomIsAFormatError) {
    struct Case {
        int room;
        std::string input;
        bool format_error;
    };
    const std::string padding(64, '\n');  // so that a line lies whole in the buffer
    // The heading "a.c:" with its LF is 5 bytes and still fits a room of 6, so the error in those
    // rows comes from the entry line: TAB, "f", blank, "1;" and LF are 6 bytes where 5 are taken.
    const Case cases[] = {
        {8, "a.c:\n\tf 1;\n" + padding, false},   // the entry line takes 6 bytes
        {7, "a.c:\n\tf 1;\n" + padding, false},   // 6 bytes of the 6 the room takes
        {6, "a.c:\n\tf 1;\n" + padding, true},    // one short
        {6, "a.c:\n\tf 1;\r\n" + padding, true},  // the CR counts
        {36, "a.c:\n\t" + std::string(30, 'n') + " 7;\n" + padding, false},  // 35 bytes
        {35, "a.c:\n\t" + std::string(30, 'n') + " 7;\n" + padding, true},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.input);
        SectionReader sections(reader, c.room);
        IndexEntry entry;
        SectionReader::Result result;
        // The body is empty because the entries do not matter here, just the first result that is
        // not ENTRY.
        while ((result = sections.next_entry(entry)) == SectionReader::ENTRY) {
        }
        // The empty lines of the padding are passed over, so a good index ends with END. The
        // message shows the first 45 characters, which keeps most of the padding out.
        EXPECT_EQ(result, c.format_error ? SectionReader::FORMAT_ERROR : SectionReader::END)
            << "room " << c.room << ": " << testing::PrintToString(c.input.substr(0, 45));
    }
}

}  // namespace
