// The byte reader over a stream read in pieces of a chosen size, as the fuzz
// targets read their text to end a piece where the input chooses: every piece
// but the last must be exactly that long, and the bytes and the end must be
// those of the whole stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/byte_reader.h"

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

}  // namespace
