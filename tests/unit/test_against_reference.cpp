// The chain and the recognizer against the plain whole-text reading of
// tests/reference: on generated text full of the bytes that the fast paths
// look for, both must deliver the same codes, count the same lines and write
// the same index section, from memory and from a file read in 64 KiB pieces
// or one byte at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "builder/filter_chain.h"
#include "builder/recognizer.h"
#include "test_support.h"
#include "tests/reference/reference_scan.h"

namespace {

// Text made of short pieces that open and close every construct, with plain
// bytes, line ends of both kinds and odd bytes between them.
std::string generated_text(std::mt19937& random, std::size_t size) {
    static const char* const pieces[] = {
        "/*",
        "*/",
        "/",
        "*",
        "//",
        "'",
        "\"",
        "\\",
        "#",
        "#define X \\\n",
        "#if a\n",
        "{",
        "}",
        "(",
        ")",
        "=",
        ";",
        ",",
        "\n",
        "\r\n",
        " ",
        "\t",
        "int f",
        "(void)",
        "x",
        "name_1",
        "9",
        "\f",
        "\v",
        "",
        "\xfe",
        "/*/",
        "/**/",
        "*/*",
        "define",
        "{\n}",
        "(a, b)",
        "= {1, 2};",
        "'\"'",
        "\"\\\"\"",
        "#else\n",
        "#endif\n",
        "#  ifdef b\n",
        "#elif c\n",
        "{\n#else\n{",
        "// c\n",
        "///",
        "//*",
        "\\\n",
        "\\\r\n",
        "\"http://x\"",
        "'/*'",
        "extern",
        "extern \"C\" {",
        "extern \"C\"\n{\n",
        "}\n",
        "#define A \\\r\n",
        "# if B \\\n",
        "SEC(\"x\") ",
        "__printf(1, 2) ",
        "sizeof(x)",
        "__attribute__((a)) ",
        "int f(a) int a; {}",
        "void (*g)(void);",
        " int h(void)",
        "(1)",
        "M(x)\n",
    };
    const std::size_t count = sizeof pieces / sizeof pieces[0];
    std::string text;
    while (text.size() < size) {
        std::size_t choice = random() % count;
        if (pieces[choice][0] == '\0') {
            text += '\0';  // the empty piece stands for a zero byte
        } else {
            text += pieces[choice];
        }
        if (random() % 4 == 0) {
            text.append(random() % 40, random() % 2 == 0 ? ' ' : 'q');
        }
    }
    return text;
}

// Every code of the top of the chain, each followed by the line counter
// where the recognizer reads it (at a group and at the end; 0 beside the
// other codes) and a group also by whether it holds a macro's arguments,
// and the line count at the end.
std::vector<long> codes_of(ByteReader& reader) {
    SourceStream stream(reader);
    std::vector<long> codes;
    for (;;) {
        int code = skip_initializers(stream);
        codes.push_back(code);
        codes.push_back(code == CH_GROUP || code == CH_EOF ? stream.current_line() : 0);
        if (code == CH_GROUP) {
            codes.push_back(stream.group_holds_arguments ? 1 : 0);
        }
        if (code == CH_EOF) {
            break;
        }
    }
    codes.push_back(stream.current_line());
    return codes;
}

// The same from the plain reading, which opens no linkage block: the
// recognizer asks the chain for those.
std::vector<long> reference_codes_of(const std::string& text) {
    std::vector<long> codes;
    for (const reference::Code& code : reference::outermost_text(text, false)) {
        codes.push_back(code.value);
        codes.push_back(code.value == reference::GROUP || code.value == reference::END
                            ? static_cast<long>(1 + code.lf_taken)
                            : 0);
        if (code.value == reference::GROUP) {
            codes.push_back(code.arguments ? 1 : 0);
        }
    }
    codes.push_back(static_cast<long>(1 + std::count(text.begin(), text.end(), '\n')));
    return codes;
}

TEST(AgainstReference, ChainDeliversTheSameCodes) {
    std::mt19937 random(17);
    for (int round = 0; round < 60; ++round) {
        std::size_t size = round < 50 ? 1 + random() % 3000 : 3 * ByteReader::BUFFER_SIZE;
        std::string text = generated_text(random, size);
        std::vector<long> expected = reference_codes_of(text);
        for (Source source : EVERY_SOURCE) {
            TextReader reader(text, source);
            EXPECT_EQ(codes_of(reader.get()), expected)
                << "round " << round << ", reader " << static_cast<int>(source) << ": "
                << testing::PrintToString(text.substr(0, 200));
        }
    }
}

TEST(AgainstReference, RecognizerWritesTheSameIndex) {
    std::mt19937 random(23);
    for (int round = 0; round < 60; ++round) {
        std::size_t size = round < 50 ? 1 + random() % 3000 : 3 * ByteReader::BUFFER_SIZE;
        std::string text = generated_text(random, size);
        std::string expected = reference::index_section("t.c", text);
        for (Source source : EVERY_SOURCE) {
            EXPECT_EQ(section_of(text, source), expected)
                << "round " << round << ", reader " << static_cast<int>(source);
        }
    }
}

}  // namespace
