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
#include "index/index_format.h"
#include "test_support.h"

namespace {

// A temporary file that holds text, rewound.
class TextFile {
  public:
    explicit TextFile(const std::string& text) : file(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    ~TextFile() { std::fclose(file); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    std::FILE* get() const { return file; }

  private:
    std::FILE* file;
};

enum class Source { MEMORY, FILE_PIECES, ONE_BYTE };

// Text read in one of three ways: from memory, from a file in pieces of the
// reader's buffer, or from a file one byte at a time. The text must outlive
// the reader.
class TextReader {
  public:
    TextReader(const std::string& text, Source source) : file(text) {
        if (source == Source::MEMORY) {
            reader.emplace(std::string_view(text));
        } else {
            reader.emplace(file.get(), source == Source::ONE_BYTE);
        }
    }
    ByteReader& get() { return *reader; }

  private:
    TextFile file;
    std::optional<ByteReader> reader;
};

// What the top of the chain delivers, each code written out, and the line
// count at the end.
std::string chain_output(const std::string& text, Source source) {
    TextReader text_reader(text, source);
    ByteReader& reader = text_reader.get();
    SourceStream stream(reader);
    std::string out;
    for (;;) {
        int code = skip_initializers(stream);
        if (code == CH_EOF) {
            break;
        }
        out += code == CH_BLOCK     ? "<B>"
               : code == CH_GROUP   ? "<G>"
               : code == CH_LITERAL ? "<L>"
                                    : std::string(1, static_cast<char>(code));
    }
    EXPECT_EQ(skip_initializers(stream), CH_EOF);
    return out + "|lines " + std::to_string(stream.line_number);
}

// The index section that the recognizer writes for text.
std::string index_output(const std::string& text, Source source) {
    return bytes_written([&](std::FILE* index) {
        TextReader text_reader(text, source);
        ByteReader& reader = text_reader.get();
        write_terminator(index, scan_definitions(reader, index));
    });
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
    const std::string openers[] = {"{", "(", "= ", "/*", "\"", "#define X \\\n"};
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
    bytes_written([&](std::FILE* index) {
        TextReader text_reader(text, source);
        scan_definitions(text_reader.get(), index, &lost);
    });
    return lost_text_warning("t.c", lost);
}

TEST(BufferEdges, LineOfAnUnclosedConstructAcrossRefills) {
    // The construct opens in front of the first refill, right at it, or
    // behind it, behind constructs of every kind that closed, and holds
    // closed groups and blocks itself.
    const std::string openers[] = {"{", "(", "= ", "/*", "\"", "f() { '"};
    for (const std::string& opener : openers) {
        for (std::size_t at : {ByteReader::BUFFER_SIZE - 40, ByteReader::BUFFER_SIZE - 1,
                               ByteReader::BUFFER_SIZE, ByteReader::BUFFER_SIZE + 30}) {
            std::string text = "/* a */ \"b\" x = 1; f(c) {}\n";
            while (text.size() < at) {
                text += text.size() % 3 == 0 ? '\n' : ' ';
            }
            text.resize(at);
            text += opener + "\n x (e) {f}\n" + std::string(2 * ByteReader::BUFFER_SIZE, 'x');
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
        std::string expected = "\r\n\tf" + std::string(24, ' ') + "   2;\r\n";
        EXPECT_EQ(index_output(text, Source::MEMORY), expected) << before;
        EXPECT_EQ(index_output(text, Source::FILE_PIECES), expected) << before;
        EXPECT_EQ(index_output(text, Source::ONE_BYTE), expected) << before;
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
    std::string expected = index_output(text, Source::MEMORY);
    EXPECT_EQ(index_output(text, Source::FILE_PIECES), expected);
    EXPECT_EQ(index_output(text, Source::ONE_BYTE), expected);
}

// read_line by its rules, a byte at a time: at most room - 1 bytes taken, CR
// dropped but counted, LF stored and ending the line, Ctrl-Z ending the line,
// the end of the text ending it when it comes before room - 1 bytes were
// taken.
int model_read_line(const std::string& text, std::size_t& position, char* buffer, int room,
                    bool& ended) {
    int stored = 0;
    ended = false;
    for (int taken = 0; taken < room - 1 && !ended; ++taken) {
        if (position == text.size()) {
            ended = true;
            break;
        }
        char c = text[position++];
        if (c == 26) {
            ended = true;
        } else if (c == '\n') {
            buffer[stored++] = c;
            ended = true;
        } else if (c != '\r') {
            buffer[stored++] = c;
        }
    }
    buffer[stored] = '\0';
    return stored;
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
    std::vector<char> expected(65536);
    std::vector<char> actual(65536);
    for (int room : rooms) {
        for (Source source : {Source::MEMORY, Source::FILE_PIECES, Source::ONE_BYTE}) {
            TextReader text_reader(text, source);
            ByteReader& reader = text_reader.get();
            std::size_t position = 0;
            for (int line = 0;; ++line) {
                bool expected_ended = false;
                bool actual_ended = false;
                int expected_stored =
                    model_read_line(text, position, expected.data(), room, expected_ended);
                int actual_stored = read_line(actual.data(), room, reader, actual_ended);
                ASSERT_EQ(actual_stored, expected_stored) << "line " << line << " room " << room;
                ASSERT_EQ(actual_ended, expected_ended) << "line " << line << " room " << room;
                ASSERT_EQ(std::string(actual.data(), static_cast<std::size_t>(actual_stored)),
                          std::string(expected.data(), static_cast<std::size_t>(expected_stored)));
                if (expected_stored == 0) {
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

struct Entry {
    std::string name;
    std::string file;
    std::int32_t line;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> read_entries(const std::string& text, Source source, bool& format_error,
                                std::string_view prefix = "") {
    TextReader text_reader(text, source);
    ByteReader& reader = text_reader.get();
    SectionReader sections(reader);
    sections.keep_names_beginning_with(prefix);
    std::vector<Entry> entries;
    IndexEntry entry;
    format_error = false;
    for (;;) {
        SectionReader::Result result = sections.next_entry(entry);
        if (result == SectionReader::END) {
            break;
        }
        if (result == SectionReader::FORMAT_ERROR) {
            format_error = true;
            break;
        }
        entries.push_back({entry.name, entry.file, entry.line});
    }
    return entries;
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
        bool memory_error = false;
        bool pieces_error = false;
        bool bytes_error = false;
        std::vector<Entry> expected = read_entries(text, Source::ONE_BYTE, bytes_error);
        EXPECT_EQ(read_entries(text, Source::MEMORY, memory_error), expected) << "round " << round;
        EXPECT_EQ(read_entries(text, Source::FILE_PIECES, pieces_error), expected)
            << "round " << round;
        EXPECT_EQ(memory_error, bytes_error);
        EXPECT_EQ(pieces_error, bytes_error);
        if (round == 0) {
            EXPECT_FALSE(bytes_error);
            EXPECT_GT(expected.size(), 1000u);
        }
        // With a prefix, the entries that begin with it, from every reader.
        for (std::string_view prefix : {"fn_1", "fn_9999", "n"}) {
            std::vector<Entry> kept;
            for (const Entry& e : expected) {
                if (e.name.starts_with(prefix)) {
                    kept.push_back(e);
                }
            }
            for (Source source : {Source::MEMORY, Source::FILE_PIECES, Source::ONE_BYTE}) {
                bool error = false;
                EXPECT_EQ(read_entries(text, source, error, prefix), kept)
                    << "round " << round << ", prefix " << prefix;
                EXPECT_EQ(error, bytes_error);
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
            for (Source source : {Source::MEMORY, Source::FILE_PIECES, Source::ONE_BYTE}) {
                for (std::string_view prefix : {"", "n", "g"}) {
                    bool error = false;
                    std::vector<Entry> entries = read_entries(text, source, error, prefix);
                    std::vector<Entry> kept;
                    for (const Entry& e : expected) {
                        if (e.name.starts_with(prefix)) {
                            kept.push_back(e);
                        }
                    }
                    EXPECT_TRUE(entries == kept) << line_length << " bytes after " << before;
                    EXPECT_EQ(error, expected_error) << line_length << " bytes after " << before;
                }
            }
        }
    }
}

TEST(BufferEdges, WriteEntryLaysOutNamesOfEveryLength) {
    const std::int32_t lines[] = {0,     1,     -1,     999,        1000,           9999,
                                  10000, 12345, -32768, 2147483647, -2147483647 - 1};
    // 16369 is the longest name whose record fits the entry writer's buffer.
    for (std::size_t length : {0u, 1u, 24u, 25u, 26u, 300u, 16369u, 16370u, 20000u}) {
        std::string name(length, 'n');
        for (std::int32_t line : lines) {
            char number[16];
            std::snprintf(number, sizeof number, "%4d", static_cast<int>(line));
            std::string expected = "\r\n\t" + name;
            if (length < 25) {
                expected.append(25 - length, ' ');
            } else if (number[0] != ' ') {
                expected += ' ';
            }
            expected += number;
            EXPECT_EQ(bytes_written([&](std::FILE* f) { write_entry(f, name.c_str(), line); }),
                      expected)
                << length << " " << line;
        }
    }
}

// Entries gathered in one writer come out as the same entries written one by
// one, across the buffer's refills and with names too long for the buffer.
TEST(BufferEdges, EntryWriterWritesWhatWriteEntryWrites) {
    std::mt19937 random(17);
    std::vector<std::pair<std::string, std::int32_t>> entries;
    for (int i = 0; i < 3000; ++i) {
        std::size_t length = random() % 100 == 0 ? 16000 + random() % 800 : random() % 60;
        entries.emplace_back(std::string(length, static_cast<char>('a' + i % 26)),
                             static_cast<std::int32_t>(random()));
    }
    std::string expected = bytes_written([&](std::FILE* f) {
        for (const auto& [name, line] : entries) {
            write_entry(f, name.c_str(), line);
        }
    });
    std::string gathered = bytes_written([&](std::FILE* f) {
        EntryWriter writer(f);
        for (const auto& [name, line] : entries) {
            writer.write_entry(name, line);
        }
    });
    EXPECT_EQ(gathered, expected);
}

}  // namespace
