// The language server's small units: URIs, the framing of messages, the
// identifier at a position, the symbol ranks and the checks on the way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "server/document_text.h"
#include "server/index_data.h"
#include "server/message_stream.h"
#include "server/symbol_search.h"
#include "server/trust.h"
#include "server/uri.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/server_test_support.h"

namespace {

// Each byte is encoded on its own, with upper-case hex digits: é is the two bytes C3 A9 and gives
// %C3%A9. A ':' inside a path is encoded too, although it is common in URIs, so "/a:b" gives
// "/a%3Ab".
TEST(ServerUri, PercentEncodesEveryByteButTheUnreservedAndSlash) {
    EXPECT_EQ(file_uri("/src/a-b_c.d~e/f.c"), "file:///src/a-b_c.d~e/f.c");
    EXPECT_EQ(file_uri("/my src/x%y#z?.c"), "file:///my%20src/x%25y%23z%3F.c");
    EXPECT_EQ(file_uri("/a:b/\xC3\xA9\x01+.c"), "file:///a%3Ab/%C3%A9%01%2B.c");
}

// Decoding is more lenient than encoding: the scheme may be in capitals, the "//" may be absent,
// "localhost" counts as no host, and lower-case hex such as %3a is taken. Another host, another
// scheme, a path without its leading slash, a cut or wrong escape and an encoded NUL all give no
// path.
TEST(ServerUri, DecodesFileUrisAndRefusesOthers) {
    struct Case {
        const char* uri;
        const char* path;  // null for none
    };
    // The query and the fragment are cut off before the path is returned, so "/a.c?query#fragment"
    // gives "/a.c". A '?' or '#' that belongs to a name must therefore come percent-encoded.
    const Case cases[] = {
        {"file:///src/a.c", "/src/a.c"},
        {"file://localhost/src/a.c", "/src/a.c"},
        {"FILE:///src/a.c", "/src/a.c"},
        {"file:/src/a.c", "/src/a.c"},
        {"file:///my%20src/x%25y%3a.c", "/my src/x%y:.c"},
        {"file:///a.c?query#fragment", "/a.c"},
        {"file://host/src/a.c", nullptr},
        {"file://", nullptr},
        {"file:src/a.c", nullptr},
        {"http:///src/a.c", nullptr},
        {"untitled:Untitled-1", nullptr},
        {"file:///a%2", nullptr},
        {"file:///a%zz", nullptr},
        {"file:///a%00b", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> path = uri_path(c.uri);
        if (c.path == nullptr) {
            // value_or lets the failure message be built whether or not there is a path; the
            // stream operands are evaluated only when the check fails.
            EXPECT_FALSE(path) << c.uri << " gave " << path.value_or("");
        } else {
            EXPECT_EQ(path.value_or("<none>"), c.path) << c.uri;
        }
    }
    // Every path comes back from its URI.
    const std::string odd = "/a b/%/\xFF\x7F:?#[]@!$&'()*+,;=.c";
    // The odd name holds a byte that is not UTF-8, a DEL, a bare '%' and the URI delimiters. An
    // unencoded '?' or '#' would cut the path short here, and an unencoded '%' would be read as a
    // broken escape.
    EXPECT_EQ(uri_path(file_uri(odd)).value_or("<none>"), odd);
}

// The bodies that reader gives, then what ended it: "END" or the problem.
std::vector<std::string> read_all(std::streambuf& input) {
    // One reader serves the whole input, because bytes it has taken from the buffer for one
    // message may matter to the next call.
    MessageReader reader(input);
    std::vector<std::string> got;
    for (;;) {
        std::string body;
        std::string problem;
        MessageReader::Result result = reader.next(body, problem);
        if (result == MessageReader::MESSAGE) {
            got.push_back(body);
            continue;
        }
        // Both END and a broken frame stop the loop, so bodies read before a problem stay in the
        // list ahead of it. A caller can thus check what was delivered and how the reading ended
        // with one comparison.
        got.push_back(result == MessageReader::END ? "END" : "BROKEN: " + problem);
        return got;
    }
}

// The input covers what a header may vary in: the case of the field name, blanks around the
// number, other fields, a length of 0, and a repeated Content-Length that agrees with the first.
// The last body is a quote, CR and LF, three bytes, so line ends inside a body must not be taken
// for header lines.
TEST(ServerFraming, JoinedAndSplitFramesGiveTheSameBodies) {
    const std::string input =
        "Content-Length: 2\r\n\r\n{}"
        "content-length:  5 \r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n"
        "[1,2]"
        "Content-Length: 0\r\n\r\n"
        "Content-Length: 3\r\nContent-Length: 3\r\n\r\n\"\r\n";
    const std::vector<std::string> expected = {"{}", "[1,2]", "", "\"\r\n", "END"};
    std::stringbuf joined(input);
    EXPECT_EQ(read_all(joined), expected);
    // The same bytes are read once more through TrickleBuffer, and the list must be equal: where
    // the input happens to be divided may not show in the bodies.
    TrickleBuffer split(input);
    EXPECT_EQ(read_all(split), expected);
}

// Every case must give exactly one string, the problem, so no body is delivered from a broken
// frame. The texts are compared whole, which makes the wording part of what is tested.
TEST(ServerFraming, ABrokenHeaderOrATooLongMessageEndsTheReading) {
    struct Case {
        std::string input;
        const char* problem;
    };
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, so 67108865 is the first length refused. The
    // length of 23 digits does not fit in 64 bits and must still be reported as too long, not wrap
    // round to a small number. Two lengths that disagree, 2 and 3, are refused, while equal ones
    // pass in the test above.
    const Case cases[] = {
        {"Content-Length: 2\n\n{}", "a header line ended without CR LF"},
        {"Content-Type: x\r\n\r\n{}", "a header without Content-Length"},
        {"Content-Length: 2x\r\n\r\n{}", "a Content-Length that is no length"},
        {"Content-Length: \r\n\r\n{}", "a Content-Length that is no length"},
        {"Content-Length: -2\r\n\r\n{}", "a Content-Length that is no length"},
        {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "a Content-Length that is no length"},
        {"no colon here\r\n\r\n", "a header line without a field name and ':'"},
        {": 2\r\n\r\n", "a header line without a field name and ':'"},
        {"Content-Length: 67108865\r\n\r\n", "a message longer than 64 MiB"},
        {"Content-Length: 99999999999999999999999\r\n\r\n", "a message longer than 64 MiB"},
        {"Content-Length: 5\r\n\r\n{}", "the input ended inside a message"},
        {"Content-Length: 5\r\n", "the input ended inside a header"},
        {"Content-Len", "the input ended inside a header"},
        {"X: " + std::string(5000, 'a') + "\r\n\r\n", "a header line longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        std::stringbuf input(c.input);
        std::vector<std::string> expected = {std::string("BROKEN: ") + c.problem};
        // Only the first 60 bytes of the input label a failure, since one case holds a line of
        // more than 5000 bytes.
        EXPECT_EQ(read_all(input), expected) << c.input.substr(0, 60);
    }
    // A body of exactly 64 MiB is read.
    std::string largest = "Content-Length: 67108864\r\n\r\n" + std::string(64 * 1024 * 1024, ' ');
    std::stringbuf input(largest);
    MessageReader reader(input);
    std::string body;
    std::string problem;
    // The limit is inclusive: this length is one less than the smallest one refused above.
    EXPECT_EQ(reader.next(body, problem), MessageReader::MESSAGE);
    EXPECT_EQ(body.size(), 64u * 1024 * 1024);
}

// The length counts bytes, not characters: the first body has 9 characters, but é takes two bytes,
// which makes 10. Nothing separates one message from the next, and an empty body still gets its
// header.
TEST(ServerFraming, TheWriterPutsTheLengthInFront) {
    std::ostringstream out;
    MessageWriter writer(out);
    writer.write("{\"a\":\"\xC3\xA9\"}");
    writer.write("");
    EXPECT_EQ(out.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}Content-Length: 0\r\n\r\n");
}

TEST(ServerDocumentText, TheIdentifierAtAPositionHoldsItOrEndsRightBeforeIt) {
    const std::string text = "int parse_args(x);\n  a1 =b;\r\n\xC3\xA9t\xF0\x9F\x98\x80z9 q\n_";
    struct Case {
        std::size_t line;
        std::size_t column;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "int"},
        {0, 3, "int"},  // right behind it
        {0, 4, "parse_args"},
        {0, 9, "parse_args"},
        {0, 14, "parse_args"},  // on the '(' right behind it
        {0, 15, "x"},
        {0, 17, ""},  // ';' behind ')'
        {0, 99, ""},
        {1, 0, ""},
        {1, 2, "a1"},
        {1, 4, "a1"},
        {1, 5, ""},
        {1, 6, "b"},
        {1, 7, "b"},  // on the ';' behind b
        {1, 8, ""},   // the CR of CR LF is no identifier character
        // UTF-16 columns: é is one unit, U+1F600 two; 't' at 1, 'z9' at 4.
        {2, 0, ""},
        {2, 1, "t"},
        {2, 2, "t"},
        {2, 4, "z9"},
        {2, 7, "q"},
        {3, 0, "_"},
        {3, 1, "_"},
        {4, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identifier_at(text, c.line, c.column, PositionEncoding::UTF16), c.expected)
            << c.line << ":" << c.column;
    }
    // In bytes of UTF-8, 'z9' begins at byte 7 of its line.
    EXPECT_EQ(identifier_at(text, 2, 7, PositionEncoding::UTF8), "z9");
    // In bytes, 2 is the 't' itself, since é takes bytes 0 and 1. In UTF-16 columns, 2 is the
    // place right behind it, so the same number gives "t" for another reason.
    EXPECT_EQ(identifier_at(text, 2, 2, PositionEncoding::UTF8), "t");
}

// The conversion must work both ways at every character start. The four bytes of U+1F600 at offset
// 6 take columns 3 and 4, so offset 10 is column 5. The lone C3 at offset 11 counts as one unit
// and must not swallow the 'z' behind it.
TEST(ServerDocumentText, ColumnsCountUtf16UnitsAndTakeBadBytesOneByOne) {
    const std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xC3z";
    // Byte offsets of each character's start and the UTF-16 column there.
    const std::size_t offsets[] = {0, 1, 3, 6, 10, 11, 12, 13};
    // The last pair, offset 13 and column 8, is the end of the line, a valid position although no
    // character starts there.
    const std::size_t columns[] = {0, 1, 2, 3, 5, 6, 7, 8};
    for (std::size_t k = 0; k < std::size(offsets); ++k) {
        EXPECT_EQ(column_of(line, offsets[k], PositionEncoding::UTF16), columns[k]) << k;
        EXPECT_EQ(byte_offset(line, columns[k], PositionEncoding::UTF16), offsets[k]) << k;
        EXPECT_EQ(column_of(line, offsets[k], PositionEncoding::UTF8), offsets[k]);
    }
    // A column past the end gives the end of the line, so a caller can use the result as an offset
    // without a check of its own.
    EXPECT_EQ(byte_offset(line, 100, PositionEncoding::UTF16), line.size());
    // An overlong form and a surrogate are bad bytes, one unit each.
    EXPECT_EQ(column_of("\xC0\xAF\xED\xA0\x80", 5, PositionEncoding::UTF16), 5u);
}

// A name gets the best rank it fits: "kmlc" is also a prefix and a subsequence of itself, yet
// ranks EXACT. For "kmem_cache_alloc" the letters k and m are at the front, and l and c come from
// "alloc"; "kmem_free" has no l and drops out. The empty query is a prefix of everything.
TEST(ServerSymbols, RanksExactThenCaseThenPrefixThenSubsequence) {
    struct Case {
        const char* query;
        const char* name;
        SymbolRank rank;
    };
    const Case cases[] = {
        {"kmlc", "kmlc", SymbolRank::EXACT},
        {"kmlc", "KmLc", SymbolRank::EXACT_IGNORING_CASE},
        {"kmlc", "KMLC_init", SymbolRank::PREFIX_IGNORING_CASE},
        {"kmlc", "kmem_cache_alloc", SymbolRank::SUBSEQUENCE},
        {"KMLC", "kmem_cache_alloc", SymbolRank::SUBSEQUENCE},
        {"kmlc", "kmem_free", SymbolRank::NONE},
        {"kmlc", "kml", SymbolRank::NONE},
        {"", "anything", SymbolRank::PREFIX_IGNORING_CASE},
        {"a_", "A_", SymbolRank::EXACT_IGNORING_CASE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(symbol_rank(c.query, c.name), c.rank) << c.query << " / " << c.name;
    }
}

IndexData index_of_names(const std::vector<std::vector<std::string>>& sections) {
    IndexData data;
    SectionGatherer gatherer(data);
    int file = 0;
    for (const std::vector<std::string>& names : sections) {
        gatherer.write_heading("f" + std::to_string(file++) + ".c");
        int line = 1;
        for (const std::string& name : names) {
            gatherer.write_entry(name, line++);
        }
        gatherer.write_terminator();
    }
    // The table is built once, after the last section has its terminator, so that it covers all
    // entries.
    data.build_name_table();
    return data;
}

std::vector<std::string> ranked_names(std::string_view query,
                                      const std::vector<const IndexData*>& indexes,
                                      std::size_t per_rank) {
    std::vector<std::string> names;
    for (const SymbolCandidate& c : rank_symbols(query, indexes, per_rank)) {
        const IndexData& data = *indexes[c.index];
        // The number in front is the position in indexes, which tells apart equal names from two
        // indexes, such as "0:kmlc" and "1:kmlc".
        names.push_back(std::to_string(c.index) + ":" +
                        std::string(data.section_of(c.place).name(data.entry_at(c.place))));
    }
    return names;
}

TEST(ServerSymbols, CandidatesComeInRankOrderThenInIndexOrderAcrossIndexes) {
    IndexData first = index_of_names({{"kmem_cache_alloc", "kmlc_init", "KMLC"}, {"kmlc"}});
    IndexData second = index_of_names({{"kmlc", "other", "k_m_l_c"}});
    std::vector<const IndexData*> both = {&first, &second};
    // Rank comes before index: the exact "kmlc" of the second index precedes "KMLC" of the first.
    // The name "other" fits no rank and is absent.
    EXPECT_EQ(ranked_names("kmlc", both, 10),
              (std::vector<std::string>{"0:kmlc", "1:kmlc", "0:KMLC", "0:kmlc_init",
                                        "0:kmem_cache_alloc", "1:k_m_l_c"}));
    // At most per_rank of each rank.
    EXPECT_EQ(ranked_names("kmlc", both, 1),
              (std::vector<std::string>{"0:kmlc", "0:KMLC", "0:kmlc_init", "0:kmem_cache_alloc"}));
    // The empty query: every entry, in index order.
    EXPECT_EQ(ranked_names("", both, 4),
              (std::vector<std::string>{"0:kmem_cache_alloc", "0:kmlc_init", "0:KMLC", "0:kmlc"}));
}

// The same index is queried by name before and after a section is replaced, so the test covers
// both the sections and the name table that leads to them.
TEST(ServerIndexData, NamesFindTheirEntriesInIndexOrderAndASectionIsReplacedOnce) {
    IndexData data = index_of_names({{"a", "b", "a"}, {"c"}, {"a"}});
    // The index is captured by reference, so later calls see the sections as they are by then.
    auto where = [&data](std::string_view name) {
        std::string out;
        for (EntryPlace place : data.entries_named(name)) {
            out +=
                data.section_of(place).file + ":" + std::to_string(data.entry_at(place).line) + " ";
        }
        return out;
    };
    EXPECT_EQ(where("a"), "f0.c:1 f0.c:3 f2.c:1 ");
    EXPECT_EQ(where("c"), "f1.c:1 ");
    EXPECT_EQ(where("d"), "");

    // Two sections name f0.c (one of them as ./f0.c): the first is replaced,
    // the later one removed; the heading stays as it was.
    data.sections.push_back(data.sections[0]);
    data.sections.back().file = "./x/../f0.c";
    // The copy was added directly to the vector, so the table has to be built again before names
    // are looked up.
    data.build_name_table();
    IndexSection fresh{"f0.c", "bd", {{0, 1, 7}, {1, 1, 8}}};
    EXPECT_TRUE(data.replace_section(fresh));
    // There were four sections with the copy, and one of the two for f0.c is gone.
    EXPECT_EQ(data.sections.size(), 3u);
    // No build_name_table call comes between, so replace_section itself must leave the table in
    // step with the sections.
    EXPECT_EQ(where("a"), "f2.c:1 ");
    EXPECT_EQ(where("d"), "f0.c:8 ");
    // A file without a section gives false, which tells the caller that nothing was replaced.
    EXPECT_FALSE(data.replace_section(IndexSection{"g.c", "", {}}));
    EXPECT_EQ(normalised_file_name("./a//b/../c.c"), "a/c.c");
}

class ServerTrust : public ::testing::Test {
  protected:
    // The tree has one regular file and three things that only look like one by name: a directory,
    // a link to the file and a link to nothing.
    void SetUp() override {
        scratch.emplace("lsp-trust");
        root = scratch->path();
        std::filesystem::create_directories(root / "src");
        std::ofstream(root / "src/a.c") << "int f(void) {}\n";
        std::filesystem::create_directories(root / "dir.c");
        std::filesystem::create_symlink(root / "src/a.c", root / "link.c");
        std::filesystem::create_symlink(root / "nowhere.c", root / "dangling.c");
    }
    void TearDown() override { scratch.reset(); }

    // Folds the result and its two output strings into one: "ok " and the resolved path, or the
    // reason for the refusal.
    std::string check(const std::string& path, const std::string& name) {
        std::string physical;
        std::string why;
        return entry_may_be_answered(path, name, physical, why) ? "ok " + physical : why;
    }

    std::optional<ScratchDirectory> scratch;
    std::filesystem::path root;
};

// The path answered is the physical one, with dots and links resolved, so link.c comes back as
// src/a.c. The expected strings hold only while root itself has no symbolic link in it.
TEST_F(ServerTrust, OnlyExistingLocalRegularFilesAndFunctionNamesLeave) {
    const std::string r = root.string();
    EXPECT_EQ(check(r + "/src/a.c", "f"), "ok " + r + "/src/a.c");
    EXPECT_EQ(check(r + "/src/../src/./a.c", "f_1"), "ok " + r + "/src/a.c");
    EXPECT_EQ(check(r + "/link.c", "f"), "ok " + r + "/src/a.c");
    EXPECT_EQ(check(r + "/missing.c", "f"), r + "/missing.c: no such file");
    EXPECT_EQ(check(r + "/dir.c", "f"), r + "/dir.c: no such file");
    EXPECT_EQ(check(r + "/dangling.c", "f"), r + "/dangling.c: no such file");
    // Neither this path nor the next exists, yet the answer is not "no such file": the form of the
    // name is judged before the file is looked for.
    EXPECT_EQ(check("/ssh:x@h:/src/a.c", "f"), "/ssh:x@h:/src/a.c: not a local file name");
    EXPECT_EQ(check(r + "/zipfile:a.zip::x.c", "f"),
              r + "/zipfile:a.zip::x.c: not a local file name");
    EXPECT_EQ(check(r + "/src/a.c", "parse/|!touch"), "parse/|!touch: not a function name");
    // The escape byte appears as ^[ in the reason, so a message cannot carry a raw control
    // sequence to the terminal.
    EXPECT_EQ(check(r + "/src/a.c", "a\x1b[2J"), "a^[[2J: not a function name");
    EXPECT_EQ(check(r + "/src/a.c", ""), ": not a function name");
}

TEST_F(ServerTrust, TheIndexIsTheNearestAtOrAboveTheDirectory) {
    const std::string r = root.string();
    // The search starts three levels below root, so an index placed in root is found only by
    // climbing.
    std::filesystem::create_directories(root / "src/sub/deeper");
    // None in the tree: whatever is found lies above it.
    EXPECT_FALSE(find_trusted_index(r + "/src/sub/deeper").value_or("/").starts_with(r));
    std::ofstream(root / "funcs.txt") << "";
    EXPECT_EQ(find_trusted_index(r + "/src/sub/deeper").value_or(""), r + "/funcs.txt");
    // Now two indexes lie on the way up, and the one in src is met first and hides the one in
    // root.
    std::ofstream(root / "src/funcs.txt") << "";
    EXPECT_EQ(find_trusted_index(r + "/src/sub/deeper").value_or(""), r + "/src/funcs.txt");
    EXPECT_EQ(find_trusted_index(r + "/src").value_or(""), r + "/src/funcs.txt");
}

}  // namespace
