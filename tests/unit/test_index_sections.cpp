// The sections of an index as stretches of its bytes: SectionSplitter must
// take every text apart exactly as the plain reading of the index does (the
// sections, where each ends, the format errors, how the reading ends),
// whatever pieces the file comes in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "index/index_reader.h"
#include "index/index_sections.h"
#include "tests/reference/reference_index.h"

namespace reference {

// How a failed comparison shows a split.
std::ostream& operator<<(std::ostream& out, const IndexStretches& split) {
    // A split with one stretch from 0 to 41 in a.c prints as "end [0,41 a.c]"; the words " inside"
    // and " early" follow only when their flags are set, so a difference in a flag alone still
    // shows in the failure text.
    out << (split.result == IndexResult::END ? "end" : "format error");
    for (const SectionStretch& s : split.sections) {
        out << " [" << s.begin << "," << s.end << " " << s.file << "]";
    }
    return out << (split.ended_inside_a_section ? " inside" : "")
               << (split.ended_before_the_end ? " early" : "");
}

}  // namespace reference

namespace {

using Split = reference::IndexStretches;

// The expected side of each comparison: read_index fills split through its last argument, and the
// entries it also collects are dropped.
Split split_by_reader(const std::string& text) {
    Split split;
    std::vector<reference::IndexEntry> entries;
    reference::read_index(text, SectionReader::LINE_ROOM, entries, &split);
    return split;
}

// The text split by SectionSplitter, handed to it in pieces of at most piece
// bytes.
Split split_by_splitter(const std::string& text, std::size_t piece = 65536) {
    // given counts the bytes handed out so far and lives outside the callback, so each call goes
    // on where the one before stopped.
    std::size_t given = 0;
    SectionSplitter splitter([&](unsigned char* to, std::size_t size) -> long {
        // The smallest of three limits: the room offered, the piece size, and what is left of the
        // text. With 10 bytes of text and pieces of 7 the calls give at most 7, then 3, then 0,
        // and 0 stands for the end of the input.
        std::size_t count = std::min({size, piece, text.size() - given});
        std::memcpy(to, text.data() + given, count);
        given += count;
        return static_cast<long>(count);
    });
    Split split;
    SectionSplitter::Section section;
    for (;;) {
        SectionSplitter::Result result = splitter.next(section);
        // Sections taken before the error stay in split, so the comparison also covers how far the
        // splitter got. The two flags about the ending are asked for only after END.
        if (result == SectionSplitter::FORMAT_ERROR) {
            split.result = reference::IndexResult::FORMAT_ERROR;
            return split;
        }
        if (result == SectionSplitter::END) {
            split.ended_inside_a_section = splitter.ended_inside_a_section();
            split.ended_before_the_end = splitter.ended_before_the_end();
            return split;
        }
        split.sections.push_back({section.begin, section.end, section.file});
    }
}

// The line break stands in front of the entry and none follows, so a caller can put ";" directly
// behind the number. The name is padded to 25 columns and the number set right in 4: entry("g", 7)
// has 24 blanks, then 3 more, then "7".
std::string entry(const std::string& name, int line) {
    std::string text = "\r\n\t" + name;
    // The sizes are unsigned, so without the test a name of more than 25 bytes would wrap the
    // difference round to a huge count.
    text.append(name.size() < 25 ? 25 - name.size() : 0, ' ');
    std::string number = std::to_string(line);
    text.append(number.size() < 4 ? 4 - number.size() : 0, ' ');
    return text + number;
}

// Entries get the line numbers 1, 11, 21 and so on. Without names the terminator stands alone on
// its own line behind the tab.
std::string section(const std::string& file, const std::vector<std::string>& names) {
    std::string text = "\r\n" + file + ":";
    if (names.empty()) {
        return text + "\r\n\t;\r\n";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += entry(names[i], static_cast<int>(10 * i + 1));
    }
    return text + ";\r\n";
}

void expect_same_split(const std::string& text, const std::string& label) {
    const Split expected = split_by_reader(text);
    // Pieces of 1 byte separate every "\r" from its "\n"; 7 does not divide 64, so the cuts wander
    // through the 64-byte blocks; 64 matches a block; 65536 hands over a short text at once, if
    // the splitter offers the room.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65536}}) {
        EXPECT_EQ(split_by_splitter(text, piece), expected) << label << ", pieces of " << piece;
    }
}

// Each text is checked twice: the splitter against the reader, and the reader against a count
// written by hand, so that a mistake common to both would still show if it changes the number of
// sections.
TEST(SectionSplitter, TakesEachSectionAsTheReaderDoes) {
    const std::string long_name(40, 'n');
    const std::string two = section("main.c", {"main", "parse_args"}) + section("util.c", {});
    struct Case {
        const char* label;
        std::string text;
        std::size_t sections;
    };
    // The count includes sections completed before a format error, as in the heading without its
    // colon, which gives 2. Texts with a zero byte pass their length, since a string built from a
    // bare literal would stop at that byte. In the long lines the tab, "f" and ";" add 3 to the
    // blanks: 65531 + 3 = 65534.
    const Case cases[] = {
        {"empty", "", 0},
        {"blank lines only", "\r\n\n  \t\r\n", 0},
        {"two sections as mkxref writes them", two, 2},
        {"a long name and a long heading", section(std::string(70, 'd') + "/x.c", {long_name}), 1},
        {"LF line ends and extra blank lines", "\nA:\n\tf 1\n\n\tg 2;\n\n\n\nB:\n\t;\n", 2},
        {"a terminator behind the name", "\r\na.c:\r\n\tf;\r\n", 1},
        {"a third token counts for nothing", "\r\na.c:\r\n\tf 1 x;\r\n\tg 2;\r\n", 1},
        {"blank lines behind the last section", two + "\r\n\r\n  \r\n", 2},
        {"no terminator at the end", section("a.c", {"f"}) + "\r\nb.c:\r\n\tg    1\r\n", 1},
        {"a heading at the end", two + "\r\nlast.c:", 2},
        {"a heading without its colon", two + "\r\nnot_a_heading\r\n", 2},
        {"a heading read as an entry", "\r\na.c:\r\n\tf 1\r\nb.c:\r\n\tg 2;\r\n", 0},
        {"a name of other bytes", "\r\na.c:\r\n\tparse/x 1;\r\n", 0},
        {"a CR inside a line", "\r\na.c:\r\n\tf\r 1\r\n\tg\r\r 2;\r\n", 1},
        {"a zero byte ends a line's text", std::string("\r\na.c:\r\n\tf 1\0;x\r\n\tg 2;\r\n", 22),
         1},
        {"a zero byte in front of a heading", std::string("\r\n\0b.c:\r\na.c:\r\n\t;\r\n", 19), 1},
        {"a Ctrl-Z inside a line ends it", "\r\na.c:\r\n\tf 1\x1a\tg 2;\r\n", 1},
        {"a Ctrl-Z at a line's start ends the reading", two + "\x1a\r\nc.c:\r\n\t;\r\n", 2},
        {"a Ctrl-Z at the very end", two + "\x1a", 2},
        {"CR bytes and nothing else at the end", two + "\r\r", 2},
        {"the last line without its line end", "\r\na.c:\r\n\t;", 1},
        {"a line of 65534 bytes", "\r\na.c:\r\n\tf" + std::string(65531, ' ') + ";\n", 1},
        {"a line of 65535 bytes", "\r\na.c:\r\n\tf" + std::string(65532, ' ') + ";\n", 0},
        {"a heading of 65535 bytes without its line end", std::string(65534, 'h') + ":", 0},
        {"a heading of 65534 bytes at the end", std::string(65533, 'h') + ":", 0},
    };
    for (const Case& c : cases) {
        expect_same_split(c.text, c.label);
        EXPECT_EQ(split_by_reader(c.text).sections.size(), c.sections) << c.label;
    }
    // The stretches of mkxref's own index are its sections, byte for byte.
    const Split split = split_by_splitter(two);
    // An ASSERT, since the lines below index both sections and must not run with fewer.
    ASSERT_EQ(split.sections.size(), 2u);
    // end serves here as a length counted from 0, so it must lie one past the section's last byte,
    // and the line break in front of the heading belongs to the section.
    EXPECT_EQ(two.substr(0, split.sections[0].end), section("main.c", {"main", "parse_args"}));
    EXPECT_EQ(split.sections[1].file, "util.c");
}

// Texts made of the pieces that matter, at every place relative to the
// 64-byte blocks that the splitter classifies.
TEST(SectionSplitter, AgreesWithTheReaderOnMadeUpIndexes) {
    // The run of 70 bytes is longer than a block, so it crosses a block edge wherever it lands;
    // the 30 blanks shift what follows them. The zero byte is built by count because the literal
    // "\0" would give an empty string.
    const std::vector<std::string> pieces = {"\r\n",
                                             "\n",
                                             "\r",
                                             " ",
                                             "\t",
                                             ";",
                                             ":",
                                             "a.c:",
                                             "f",
                                             "name_of_some_length",
                                             "12",
                                             "-3",
                                             "+",
                                             "\x1a",
                                             std::string(1, '\0'),
                                             "x/y",
                                             entry("g", 7),
                                             entry("h", 12) + ";",
                                             section("s.c", {"s"}),
                                             std::string(30, ' '),
                                             std::string(70, 'q')};
    // The seed is fixed and the numbers are reduced with % instead of a library distribution, so a
    // round's number in a failure label leads back to the same text on the next run. Changing the
    // pieces or their order changes the texts.
    std::mt19937 random(21);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // From 0 to 39 pieces, so the empty text can come up too.
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        expect_same_split(text, "round " + std::to_string(round));
        // Stops after the first round that fails, which has by then reported each piece size that
        // differs.
        if (testing::Test::HasFailure()) {
            break;
        }
    }
}

}  // namespace
