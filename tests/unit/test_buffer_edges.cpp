// The readers pass bytes over inside the reader's buffer, so every construct
// must read the same whether it lies inside one buffer or across a refill:
// the chain, the recognizer and the index reader are run on the same text
// from memory, from a file in 64 KiB pieces with the construct placed across
// the refill, and from a stream taken one byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "builder/driver.h"
#include "builder/filter_chain.h"
#include "builder/recognizer.h"
#include "common/line_reader.h"
#include "test_support.h"
#include "tests/reference/reference_index.h"
#include "tests/reference/reference_scan.h"

namespace {

// What the top of the chain delivers, each code written out, and the line
// count at the end.
std::string chain_output(const std::string& text, Source source) {
    std::int32_t lines = 0;
    std::string codes = top_codes(text, source, &lines);
    return codes + "|lines " + std::to_string(lines);
}

// Constructs of every layer with their tricky edges: comment openers and
// closers in every neighbourhood, held characters, escapes, directive lines
// and their continuations, blocks, groups and initializers with everything
// that can stand inside them, and LF and CR LF line ends.
const std::vector<std::string>& constructs() {
    static const std::vector<std::string> list = {
        "a/*x*/b",
        "a/* x /* y */b */c",
        "a/* /*/ b */c",
        "a/*/ b */c",
        "a/**/b",
        "a/***/b",
        "a/*//*/b",
        "a/* //*/b */c",
        "a/* * / **/b",
        "a//b\n",
        "a/ *b",
        "a*b**c",
        "a*/b",
        "a*/*x*/b",
        "a/\nb*\nc",
        "x\"/*\" y */ z\" w",
        "a\"b{(\"c'd'e",
        "'\"'x",
        "\"a\\\"b\"c",
        "\"a\\\\\"c",
        "\"a\nb\\\nc\"d",
        "\"a\\/*x*/b\"c",
        "#include <a.h>\nint x;",
        "a #b\nc",
        "#define A \\\n  b \\\n  c\nd",
        "#define A \\\r\n  b\r\nd",
        "#if a /* \n */ b\nc",
        "#error don't\nx ' y\nz",
        "#define Q \"a\\\"b\" 'c'\nx",
        "#" + std::string(1100, 'x') + "\nz",
        "#" + std::string(1023, 'y') + "\"q\"\nz",
        "f(a){x{y}z}g",
        "{ a /* } */ '}' \"}\" # x }\n y }z",
        "{\n#define B }\n}w",
        "(a{)}b)c",
        "((a)(b)/*)*/ \")\" ')')c",
        "}x)y",
        "int x = 5;y",
        "int a[] = {1, 2}, b = f(3, \";\");z",
        "int (*p)(int) = f /* ; */;q",
        "int\r\nf(void)\r\n{\r\n}\r\n",
        "char *\nname(int a,\n     int b)\n{ return a / b; }\n",
        "long\nold(a, b)\nint a;\nchar *b;\n{\n}\n",
        "a// b \\\nc\nd",
        "a// b \\\r\nc\r\nd",
        "a///b\n//*c\nd",
        "\"a//b/*\"c",
        "'\\\r\n'x\"a\nb",
        "# define A \\\r\n  b\r\nd",
        "#if A \\\n b\n#endif\nc",
        "{ a // } \\\n } \n}z",
        "SEC(\"x\") int f(1, (\"a\")) {}",
    };
    return list;
}

TEST(BufferEdges, ChainReadsTheSameFromEveryReader) {
    for (const std::string& text : constructs()) {
        std::string expected = chain_output(text, Source::MEMORY);
        EXPECT_EQ(chain_output(text, Source::ONE_BYTE), expected) << testing::PrintToString(text);
        EXPECT_EQ(chain_output(text, Source::FILE_PIECES), expected)
            << testing::PrintToString(text);
        EXPECT_EQ(expected.substr(expected.rfind('|')),
                  "|lines " + std::to_string(1 + std::count(text.begin(), text.end(), '\n')))
            << testing::PrintToString(text);
    }
}

// Places each construct so that the first refill of a 64 KiB reader falls
// after each of its bytes in turn; the filler in front of it is plain text.
TEST(BufferEdges, ChainReadsConstructsAcrossARefill) {
    for (const std::string& construct : constructs()) {
        std::size_t span = std::min<std::size_t>(construct.size(), 24);
        for (std::size_t split = 0; split <= span; ++split) {
            std::string filler(ByteReader::BUFFER_SIZE - split, ' ');
            for (std::size_t i = 0; i + 1 < filler.size(); i += 64) {
                filler[i] = 'x';
            }
            std::string text = filler + construct + " tail\n";
            EXPECT_EQ(chain_output(text, Source::FILE_PIECES), chain_output(text, Source::MEMORY))
                << testing::PrintToString(construct) << " split after " << split;
        }
    }
}

// The same inside an open block, a group and an initializer, where the fast
// paths pass bytes over: the refill falls inside the construct.
TEST(BufferEdges, FastPathsReadConstructsAcrossARefill) {
    const std::string openers[] = {"{", "(", "= ", "/*", "\"", "#define X \\\n", "// "};
    for (const std::string& opener : openers) {
        for (const std::string& construct : constructs()) {
            for (std::size_t split = 0; split <= 8; ++split) {
                std::string text = opener;
                text += std::string(ByteReader::BUFFER_SIZE - opener.size() - split, 'q');
                text += construct + "}}}) ;*/\"\n f(x) {}\n";
                EXPECT_EQ(chain_output(text, Source::FILE_PIECES),
                          chain_output(text, Source::MEMORY))
                    << opener << " then " << testing::PrintToString(construct) << " split after "
                    << split;
            }
        }
    }
}

// The line of the construct the text ended inside, as the warning gives it.
std::string lost_line(const std::string& text, Source source) {
    LostText lost;
    section_of(text, source, &lost);
    return lost_text_warning("t.c", lost);
}

TEST(BufferEdges, LineOfAnUnclosedConstructAcrossRefills) {
    // The construct opens in front of the first refill, right at it, or
    // behind it, behind constructs of every kind that closed, and holds
    // closed groups and blocks itself.
    // A literal runs on over its line ends only behind a backslash.
    const std::string openers[] = {"{", "(", "= ", "/*", "\"\\", "f() { '\\"};
    for (const std::string& opener : openers) {
        for (std::size_t at : {ByteReader::BUFFER_SIZE - 40, ByteReader::BUFFER_SIZE - 1,
                               ByteReader::BUFFER_SIZE, ByteReader::BUFFER_SIZE + 30}) {
            std::string text = "/* a */ \"b\" x = 1; f(c) {}\n";
            while (text.size() < at) {
                text += text.size() % 3 == 0 ? '\n' : ' ';
            }
            text.resize(at);
            text += opener + "\n x (e) {f}\\\n" + std::string(2 * ByteReader::BUFFER_SIZE, 'x');
            std::string expected = lost_line(text, Source::MEMORY);
            EXPECT_NE(expected, "") << opener;
            EXPECT_EQ(lost_line(text, Source::FILE_PIECES), expected) << opener << " at " << at;
            EXPECT_EQ(lost_line(text, Source::ONE_BYTE), expected) << opener << " at " << at;
        }
    }
}

TEST(BufferEdges, LineFeedAtTheRefillCountsOnce) {
    // The LF is the last byte of the first piece, or the first of the second.
    for (std::size_t before = ByteReader::BUFFER_SIZE - 3; before <= ByteReader::BUFFER_SIZE + 1;
         ++before) {
        std::string text = std::string(before, ' ') + "\nint f(void)\n{\n}\n";
        std::string expected = "\r\nt.c:\r\n\tf" + std::string(24, ' ') + "   2;\r\n";
        for (Source source : EVERY_SOURCE) {
            EXPECT_EQ(section_of(text, source), expected) << before;
        }
    }
}

TEST(BufferEdges, HeldCharacterAtTheRefillComesBack) {
    // A '/' or '*' as the last byte of a piece: the byte behind it is looked
    // at in the next piece and then read afresh.
    const std::string tails[] = {"/x", "*x", "/*x*/y", "*/y", "/\n", "//"};
    for (const std::string& tail : tails) {
        std::string text = std::string(ByteReader::BUFFER_SIZE - 1, 'a') + tail + " end";
        EXPECT_EQ(chain_output(text, Source::FILE_PIECES), chain_output(text, Source::MEMORY))
            << tail;
    }
}

TEST(BufferEdges, RecognizerFindsTheSameDefinitionsInLongInput) {
    // Many definitions and bodies of all kinds, several pieces long.
    std::string text;
    for (int i = 0; text.size() < 5 * ByteReader::BUFFER_SIZE; ++i) {
        const std::string& construct =
            constructs()[static_cast<std::size_t>(i) % constructs().size()];
        text += "/* " + std::to_string(i) + " */\nstatic int\nfunc" + std::to_string(i) +
                "(int a)\n{\n\tif (a) {\n\t\treturn \"}\" [a];\n\t}\n}\n" + construct + ";\n";
    }
    std::string expected = section_of(text, Source::MEMORY);
    EXPECT_EQ(section_of(text, Source::FILE_PIECES), expected);
    EXPECT_EQ(section_of(text, Source::ONE_BYTE), expected);
}

std::string random_lines(std::mt19937& random, std::size_t size) {
    const char alphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '\n', 26, ';', ':', '7', '\0'};
    std::string text;
    while (text.size() < size) {
        std::size_t run = random() % 300;
        for (std::size_t i = 0; i < run; ++i) {
            text += random() % 4 == 0 ? alphabet[random() % sizeof alphabet]
                                      : static_cast<char>('c' + random() % 20);
        }
        text += random() % 2 == 0 ? "\r\n" : "\n";
    }
    return text;
}

TEST(BufferEdges, ReadLineKeepsItsRulesAcrossRefills) {
    std::mt19937 random(5);
    std::string text = random_lines(random, 3 * ByteReader::BUFFER_SIZE);
    // Lines about as long as the index reader's room takes, across refills.
    for (std::size_t length : {65533u, 65534u, 65535u, 65536u, 70000u}) {
        text += std::string(length, 'L') + (length % 2 == 0 ? "\r\n" : "\n");
        text += random_lines(random, 1 + random() % 2000);
    }
    text += std::string(65535, 'E');  // and one that the end of the text does not end
    const int rooms[] = {256, 2, 7, 65536};
    std::vector<char> actual(65536);
    for (int room : rooms) {
        for (Source source : {Source::MEMORY, Source::FILE_PIECES, Source::ONE_BYTE}) {
            TextReader text_reader(text, source);
            ByteReader& reader = text_reader.get();
            std::size_t position = 0;
            for (int line = 0;; ++line) {
                bool expected_ended = false;
                bool actual_ended = false;
                const std::string expected =
                    reference::read_line(text, position, room, expected_ended);
                int actual_stored = read_line(actual.data(), room, reader, actual_ended);
                ASSERT_EQ(actual_ended, expected_ended) << "line " << line << " room " << room;
                ASSERT_EQ(std::string(actual.data(), static_cast<std::size_t>(actual_stored)),
                          expected)
                    << "line " << line << " room " << room;
                if (expected.empty()) {
                    // No line: the end of the text, or a Ctrl-Z at the
                    // start of a line, which the model has taken.
                    if (position >= text.size()) {
                        break;
                    }
                }
            }
        }
    }
}

TEST(BufferEdges, SectionReaderReadsTheSameFromEveryReader) {
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        // Index files as the writer lays them out, with lines of every other
        // kind mixed in: CR inside tokens, Ctrl-Z, zero bytes, long lines.
        std::string text;
        for (int section = 0; text.size() < 2 * ByteReader::BUFFER_SIZE; ++section) {
            text += "\r\nsrc" + std::to_string(section) + ".c:";
            int entries = static_cast<int>(random() % 40);
            for (int i = 0; i < entries; ++i) {
                std::string name = "fn_" + std::to_string(random() % 100000);
                if (random() % 10 == 0) {
                    name += std::string(random() % 80, 'n');
                }
                text += "\r\n\t" + name;
                text += std::string(name.size() < 25 ? 25 - name.size() : 1, ' ');
                text += std::to_string(static_cast<int>(random() % 20000) - 100);
                if (round > 0 && random() % 50 == 0) {
                    text += random_lines(random, 1);
                }
            }
            text += entries > 0 ? ";\r\n" : "\r\n\t;\r\n";
        }
        if (round > 0) {
            // A few bytes of other kinds in random places.
            const char odd[] = {'\r', 26, '\0', ' ', '\t', ';', '\n'};
            for (int i = 0; i < round * 3; ++i) {
                text[random() % text.size()] = odd[random() % sizeof odd];
            }
        }
        ReadResult expected = read_index(text, "", Source::ONE_BYTE);
        ReadResult from_memory = read_index(text, "", Source::MEMORY);
        ReadResult from_pieces = read_index(text, "", Source::FILE_PIECES);
        EXPECT_EQ(from_memory.entries, expected.entries) << "round " << round;
        EXPECT_EQ(from_pieces.entries, expected.entries) << "round " << round;
        EXPECT_EQ(from_memory.format_error, expected.format_error);
        EXPECT_EQ(from_pieces.format_error, expected.format_error);
        if (round == 0) {
            EXPECT_FALSE(expected.format_error);
            EXPECT_GT(expected.entries.size(), 1000u);
        }
        // With a prefix, the entries that begin with it, from every reader.
        for (std::string_view prefix : {"fn_1", "fn_9999", "n"}) {
            std::vector<Entry> kept = beginning_with(expected.entries, prefix);
            for (Source source : EVERY_SOURCE) {
                ReadResult r = read_index(text, prefix, source);
                EXPECT_EQ(r.entries, kept) << "round " << round << ", prefix " << prefix;
                EXPECT_EQ(r.format_error, expected.format_error);
            }
        }
    }
}

// An entry line at the limit of what the index reader takes whole, placed
// so that the first refill of the reader falls at places inside it: it reads
// the same from every reader, whole up to 65,535 bytes and a format error
// beyond.
TEST(BufferEdges, SectionReaderTakesLongLinesWholeAcrossARefill) {
    for (std::size_t line_length : {65534u, 65535u, 65536u}) {
        // TAB, the name, " 7", CR LF; then a last entry.
        const std::string name(line_length - 5, 'n');
        for (std::size_t before : {std::size_t{10}, std::size_t{30000}, std::size_t{65530}}) {
            std::string text = "\r\na.c:\r\n";
            text += std::string(before - text.size() - 2, ' ') + "\r\n";
            text += "\t" + name + " 7\r\n\tg 8;\r\n";
            bool expected_error = line_length > 65535;
            std::vector<Entry> expected;
            if (!expected_error) {
                expected = {{name, "a.c", 7}, {"g", "a.c", 8}};
            }
            for (Source source : EVERY_SOURCE) {
                for (std::string_view prefix : {"", "n", "g"}) {
                    ReadResult r = read_index(text, prefix, source);
                    EXPECT_TRUE(r.entries == beginning_with(expected, prefix))
                        << line_length << " bytes after " << before;
                    EXPECT_EQ(r.format_error, expected_error)
                        << line_length << " bytes after " << before;
                }
            }
        }
    }
}

// The section of one entry, as the writer writes it and as the records'
// layout has it.
std::string section_with(const std::string& name, std::int32_t line) {
    return bytes_written([&](std::FILE* f) {
        SectionWriter section(f);
        section.write_heading("t.c");
        section.write_entry(name, line);
        section.write_terminator();
    });
}

TEST(BufferEdges, WriteEntryLaysOutNamesOfEveryLength) {
    const std::int32_t lines[] = {0,     1,     -1,     999,        1000,           9999,
                                  10000, 12345, -32768, 2147483647, -2147483647 - 1};
    // 16369 is the longest name whose record fits the entry writer's buffer.
    for (std::size_t length : {0u, 1u, 24u, 25u, 26u, 300u, 16369u, 16370u, 20000u}) {
        std::string name(length, 'n');
        for (std::int32_t line : lines) {
            EXPECT_EQ(section_with(name, line),
                      "\r\nt.c:" + reference::entry_line(name, line) + ";\r\n")
                << length << " " << line;
        }
    }
}

// Entries gathered in one writer come out as the layout of the records has
// them, across the buffer's refills and with names too long for the buffer.
TEST(BufferEdges, SectionWriterWritesEveryEntryAsItsLayoutHasIt) {
    std::mt19937 random(17);
    std::vector<std::pair<std::string, std::int32_t>> entries;
    for (int i = 0; i < 3000; ++i) {
        std::size_t length = random() % 100 == 0 ? 16000 + random() % 800 : random() % 60;
        entries.emplace_back(std::string(length, static_cast<char>('a' + i % 26)),
                             static_cast<std::int32_t>(random()));
    }
    std::string expected = "\r\nt.c:";
    for (const auto& [name, line] : entries) {
        expected += reference::entry_line(name, line);
    }
    expected += ";\r\n";
    std::string gathered = bytes_written([&](std::FILE* f) {
        SectionWriter section(f);
        section.write_heading("t.c");
        for (const auto& [name, line] : entries) {
            section.write_entry(name, line);
        }
        section.write_terminator();
    });
    EXPECT_EQ(gathered, expected);
}

}  // namespace
