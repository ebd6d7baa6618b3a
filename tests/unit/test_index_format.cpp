#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_format.h"
#include "test_support.h"

namespace {

struct Entry {
    std::string name;
    std::string file;
    std::int32_t line;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.name << ", " << e.file << ", " << e.line << "}";
}

struct ReadResult {
    std::vector<Entry> entries;
    bool format_error = false;
};

ReadResult read_index(const std::string& bytes, std::string_view prefix = "") {
    ByteReader reader(bytes);
    SectionReader sections(reader);
    sections.keep_names_beginning_with(prefix);
    ReadResult result;
    IndexEntry entry;
    for (;;) {
        SectionReader::Result r = sections.next_entry(entry);
        if (r == SectionReader::END) {
            return result;
        }
        if (r == SectionReader::FORMAT_ERROR) {
            result.format_error = true;
            return result;
        }
        result.entries.push_back({entry.name, entry.file, entry.line});
    }
}

// The section writer as the recognizer drives it.
void write_section(std::FILE* f, const std::string& file, const std::vector<Entry>& entries) {
    write_heading(f, file.c_str());
    for (const Entry& e : entries) {
        write_entry(f, e.name.c_str(), e.line);
    }
    write_terminator(f, !entries.empty());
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
    EXPECT_EQ(created.size(), 91u);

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
        EXPECT_EQ(bytes_written([&](std::FILE* f) { write_entry(f, c.name.c_str(), c.line); }),
                  c.bytes)
            << c.name << " " << c.line;
    }
}

TEST(IndexWriter, HeadingKeepsEveryByteOfTheName) {
    EXPECT_EQ(bytes_written([](std::FILE* f) { write_heading(f, "50%s_d:\\x.c"); }),
              "\r\n50%s_d:\\x.c:");
}

TEST(ReadLine, TakesAtMostRoomMinusOneBytes) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;  // lines until the first read that stores nothing
    };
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
        while (read_line(buffer, 256, reader) != 0) {
            lines.push_back(buffer);
        }
        EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.input);
    }
}

TEST(ParseLineNumber, SignsDigitsAndWrapping) {
    struct Case {
        const char* token;
        std::int32_t value;
    };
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
        EXPECT_EQ(parse_line_number(c.token), c.value) << c.token;
    }
}

TEST(SectionReader, ReadsEachRecordOfTheWriter) {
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
    std::vector<Entry> entries;
    bool format_error;
};

const std::vector<ReaderCase>& editor_cases() {
    static const std::vector<ReaderCase> cases = {
        {"LF line ends, blank lines, blanks and TABs",
         "a.c:\n\n \t \n\tf 3\n\n\tg\t4;\nb.c: ignored words\n\th 5;\n",
         {{"f", "a.c", 3}, {"g", "a.c", 4}, {"h", "b.c", 5}},
         false},
        {"missing terminator at the end",
         "\r\na.c:\r\n\tf   1\r\n\tg   2\r\n",
         {{"f", "a.c", 1}, {"g", "a.c", 2}},
         false},
        {"missing terminator before a heading",
         "\r\na.c:\r\n\tf   1\r\nb.c:\r\n\tg   2;\r\nc.c:\r\n\th 3;\r\n",
         {{"f", "a.c", 1}, {"b.c:", "a.c", -1}, {"g", "a.c", 2}, {"h", "c.c", 3}},
         false},
        {"long name glued to a four-digit number",
         "\r\na.c:\r\n\t" + std::string(25, 'n') + "1234;\r\n",
         {{std::string(25, 'n') + "1234", "a.c", -1}},
         false},
        {"drive prefix keeps its colon",
         "\r\nd:\\src\\a.c:\r\n\tf 1;\r\n",
         {{"f", "d:\\src\\a.c", 1}},
         false},
        {"a ';' inside a token ends nothing",
         "a.c:\n\tf;x 1\n\tg 2;\n",
         {{"f;x", "a.c", 1}, {"g", "a.c", 2}},
         false},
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
        {"a heading longer than 255 bytes",
         "\r\n" + std::string(300, 'h') + ".c:\r\n\t;\r\n",
         {},
         true},
        {"empty file", "", {}, false},
        {"only empty lines", "\r\n\r\n\n\r\n", {}, false},
    };
    return cases;
}

TEST(SectionReader, AcceptsWhatEditorsAndTruncationLeave) {
    for (const ReaderCase& c : editor_cases()) {
        ReadResult r = read_index(c.input);
        EXPECT_EQ(r.entries, c.entries) << c.what;
        EXPECT_EQ(r.format_error, c.format_error) << c.what;
    }
}

TEST(SectionReader, PrefixPassesOverOtherNamesAndStillReadsEveryLine) {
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
        {"a line too long for the fast path",
         "\r\na.c:\r\n\t" + long_name + " 7\r\n\t" + long_name + "1;\r\n",
         {{long_name, "a.c", 7}, {long_name + "1", "a.c", -1}},
         false},
    };
    for (const ReaderCase& c : cases) {
        ReadResult r = read_index(c.input, "foo");
        EXPECT_EQ(r.entries, c.entries) << c.what;
        EXPECT_EQ(r.format_error, c.format_error) << c.what;
    }
    // On every other input the prefix keeps exactly the entries whose names
    // begin with it, and the reading ends the same way.
    for (const ReaderCase& c : editor_cases()) {
        for (std::string_view prefix : {"f", "g", "b.c", "f;", "n"}) {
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

TEST(IndexRoundTrip, EveryWrittenSectionReadsBackExactly) {
    std::mt19937 random(20261220);
    const std::string first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    const std::string rest = first + "0123456789";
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
            int entry_count = static_cast<int>(random() % 6);
            for (int e = 0; e < entry_count; ++e) {
                std::string name = pick(first, 1) + pick(rest, random() % 80);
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
        ASSERT_FALSE(r.format_error) << bytes;
        ASSERT_EQ(r.entries, expected) << bytes;
    }
}

}  // namespace
