// The byte reader over a stream read in pieces of a chosen size, as the fuzz
// targets read their text to end a piece where the input chooses: every piece
// but the last must be exactly that long, and the bytes and the end must be
// those of the whole stream. Over a file system that gives short reads (a
// network or user-space one) the input ends only where read() gives 0, and
// everything read through it (an index, a source file) is read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "test_support.h"

namespace {

TEST(ByteReader, ReadsAStreamInPiecesOfTheChosenSize) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += static_cast<char>((i * 37) % 256);
    }
    for (std::size_t piece : {1, 2, 7, 299, 300, 301, 4096}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);

        std::string bytes;
        std::vector<std::size_t> lengths;
        {
            ByteReader reader(file, piece);
            while (reader.refill()) {
                lengths.push_back(static_cast<std::size_t>(reader.data_end() - reader.data()));
                bytes.append(reader.data(), reader.data_end());
                reader.advance_to(reader.data_end());
            }
            EXPECT_TRUE(reader.at_end());
            EXPECT_FALSE(reader.refill());
        }
        std::fclose(file);

        std::vector<std::size_t> expected(text.size() / piece, piece);
        if (text.size() % piece != 0) {
            expected.push_back(text.size() % piece);
        }
        EXPECT_EQ(lengths, expected);
        EXPECT_EQ(bytes, text);
    }
}

// A file read as a file system that gives at most limit bytes per read(),
// and fewer when the piece of the file at hand ends first (pieces of 1,000 and
// 3,000 bytes by turns). With fail_at, a read at that place fails.
class ShortReads {
  public:
    ShortReads(std::string text, std::size_t limit, std::size_t fail_at = std::string::npos)
        : text(std::move(text)), limit(limit), fail_at(fail_at) {}

    ByteReader::ReadPiece reader() {
        return [this](unsigned char* buffer, std::size_t size) -> long {
            ++reads;
            if (position >= fail_at) {
                return -1;
            }
            std::size_t piece = (reads % 2 == 0 ? 1000 : 3000) - position % 1000;
            std::size_t count = std::min({size, limit, piece, text.size() - position});
            std::memcpy(buffer, text.data() + position, count);
            position += count;
            return static_cast<long>(count);
        };
    }

    int reads = 0;

  private:
    std::string text;
    std::size_t limit;
    std::size_t fail_at;
    std::size_t position = 0;
};

// An index of count entries in sections of 7, and the entries it holds.
std::string index_of(int count, std::vector<Entry>& entries) {
    return bytes_written([&](std::FILE* index) {
        for (int i = 0; i < count; i += 7) {
            std::string file = "src/file" + std::to_string(i) + ".c";
            SectionWriter section(index);
            section.write_heading(file);
            for (int k = i; k < count && k < i + 7; ++k) {
                section.write_entry("function_" + std::to_string(k), k + 1);
                entries.push_back({"function_" + std::to_string(k), file, k + 1});
            }
            section.write_terminator();
        }
    });
}

TEST(ByteReader, ReadsOnAfterShortReadsUpToTheEnd) {
    std::vector<Entry> expected;
    const std::string index = index_of(20000, expected);
    ASSERT_GT(index.size(), 500000u);
    ShortReads file(index, 4096);
    ByteReader reader(file.reader());
    ReadResult result = read_index(reader);
    EXPECT_FALSE(result.format_error);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(result.entries, expected);
    EXPECT_GT(file.reads, static_cast<int>(index.size() / 4096));

    // A source file read the same way loses no definition.
    std::string source;
    for (int i = 0; i < 5000; ++i) {
        source += "int\nf" + std::to_string(i) + "(void)\n{\n    return 0;\n}\n";
    }
    ShortReads source_file(source, 4096);
    ByteReader source_reader(source_file.reader());
    const std::string section = section_of(source_reader);
    EXPECT_EQ(section, section_of(source));
    EXPECT_NE(section.find("f4999 "), std::string::npos);
}

TEST(ByteReader, TellsAReadErrorAfterShortReads) {
    std::vector<Entry> entries;
    const std::string index = index_of(2000, entries);
    ShortReads file(index, 4096, 20000);
    ByteReader reader(file.reader());
    read_index(reader);
    EXPECT_TRUE(reader.failed());
    EXPECT_TRUE(reader.at_end());
}

}  // namespace
