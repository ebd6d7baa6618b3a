/*
 * Runs short source texts through top_codes and compares the codes that come out with a string
 * written by hand, in which <L>, <B> and <G> stand for a folded literal, block and parenthesis
 * group. The tests go from the innermost layer to the outermost: comments, literals, directives,
 * braces and groups, initializers. Their expected strings still show the effect of the whole
 * chain, so a change in one layer can move results in another layer's table. Most tables go
 * through check(), which holds the same string against the plain reading as well; the line counts,
 * the keyword table and the nesting limit are asked of top_codes alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "builder/filter_chain.h"
#include "test_support.h"
#include "tests/reference/reference_scan.h"

namespace {

// A row holds for both readings, so its output must follow from the text alone and not from how
// one of them works.
struct Case {
    const char* what;
    std::string input;
    std::string output;
};

// The codes of the plain reading of tests/reference, written as top_codes
// writes them.
std::string reference_codes(const std::string& text) {
    std::string out;
    for (const reference::Code& code : reference::outermost_text(text, false)) {
        // END adds nothing, so a text that stops inside an open construct just gives a shorter
        // string: "a{b" becomes "a". The named codes are compared first, and what is left is an
        // ordinary character that can be narrowed to char.
        out += code.value == reference::END       ? ""
               : code.value == reference::BLOCK   ? "<B>"
               : code.value == reference::GROUP   ? "<G>"
               : code.value == reference::LITERAL ? "<L>"
                                                  : std::string(1, static_cast<char>(code.value));
    }
    return out;
}

// N is deduced from the table, so a new row needs no count. The checks are EXPECT, so one run
// reports all rows that fail.
template <size_t N>
void check(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        EXPECT_EQ(top_codes(c.input), c.output)
            << c.what << ": " << testing::PrintToString(c.input);
        // A failure here without one above means that the plain reading disagrees with the table,
        // not the chain.
        EXPECT_EQ(reference_codes(c.input), c.output)
            << "the plain reading, " << c.what << ": " << testing::PrintToString(c.input);
    }
}

TEST(CommentLayer, RemovesCommentsWithoutNesting) {
    const Case cases[] = {
        {"a comment joins two letters", "a/*x*/b", "ab"},
        {"an opener inside a comment has no effect", "a/* x /* y */b */c", "ab */c"},
        {"a slash-star-slash inside a comment closes nothing", "a/* /*/ b */c", "ac"},
        {"slash, blank, star opens nothing", "a/ *b", "a/ *b"},
        {"a lone star", "a*b**c", "a*b**c"},
        {"stars before the closer", "a/* x **/b", "ab"},
        {"a closer outside a comment is delivered", "a*/b", "a*/b"},
        {"a stray closer followed by an opener", "a*/*x*/b", "a*b"},
        {"a held slash at the end is not delivered", "a/", "a"},
        {"a held star at the end is not delivered", "a*", "a"},
        {"an unclosed comment ends the text", "a/* b", "a"},
        {"a double slash inside a comment means nothing", "a/* // */b", "ab"},
    };
    check(cases);
}

// What counts is the last character before the line end, with no pairing of backslashes: two of
// them in front of the LF continue the comment just as one does. In "a// b\", LF, "c", LF, "d" the
// first LF is swallowed, c is still comment, and the second LF is delivered, giving "a", LF, "d".
TEST(CommentLayer, RemovesLineCommentsUpToTheirLineEnd) {
    const Case cases[] = {
        {"the LF that ends it stays", "a// b\nc", "a\nc"},
        {"the first slash of a run opens it", "a///b\nc//*d\ne*/f", "a\nc\ne*/f"},
        {"a slash behind a star", "a*//b\nc", "a*\nc"},
        {"a backslash in front of the LF continues it", "a// b\\\nc\nd", "a\nd"},
        {"so does a backslash in front of CR LF", "a// b\\\r\nc\r\nd", "a\nd"},
        {"a backslash behind a backslash", "a// b\\\\\nc\nd", "a\nd"},
        {"a blank behind the backslash does not", "a// b\\ \nc", "a\nc"},
        {"a quote inside opens nothing", "a// don't\nb 'c'", "a\nb <L>"},
        {"an opener inside opens nothing", "a// /*\nb */c", "a\nb */c"},
        {"the text may end inside it", "a// b", "a"},
        {"it ends a directive line", "#define X 1 // c\ny", "y"},
        {"a continued one continues the directive line", "#define X 1 // c\\\ny\nz", "z"},
    };
    check(cases);
}

// The count is 1 plus the number of LF bytes, wherever they are swallowed. The third row has 11 of
// them, spread over a comment, a string, a directive, a block, a group and an escaped line end in
// a literal, hence 12.
TEST(CommentLayer, CountsEachLineFeedOnce) {
    struct LineCase {
        std::string input;
        std::int32_t lines;
    };
    const LineCase cases[] = {
        {"no line end", 1},
        {"a *\nb /\nc\n", 4},
        {"/* \n\n */\n\"\n\"\n#x\n{\n}\n(\n)\n'\\\n'", 12},
        {"a\r\nb\r\n", 3},
        {"/\n/\n*\n", 4},
    };
    for (const LineCase& c : cases) {
        // No row expects 0, so a count that is never written fails.
        std::int32_t lines = 0;
        top_codes(c.input, Source::MEMORY, &lines);
        EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.input);
    }
}

// The code for a literal is delivered once the literal has ended, so one still open at the end of
// the text leaves no <L>. A backslash takes the next character with it, and CR LF counts as one
// there; behind a lone CR the b stays an ordinary character of the literal.
TEST(LiteralLayer, FoldsLiteralsIntoOneCode) {
    const Case cases[] = {
        {"string and character literals", "a\"b{(\"c'd'e", "a<L>c<L>e"},
        {"a double quote inside a character literal", "'\"'x", "<L>x"},
        {"an escaped quote does not end a literal", "\"a\\\"b\"c", "<L>c"},
        {"an escaped backslash before the quote", "\"a\\\\\"c", "<L>c"},
        {"an unescaped line end ends it, and comes next", "\"a\nb", "<L>\nb"},
        {"an apostrophe costs its line only", "a 'b\nc", "a <L>\nc"},
        {"a backslash takes the LF", "\"a\\\nb\"c", "<L>c"},
        {"a backslash takes CR LF", "\"a\\\r\nb\"c", "<L>c"},
        {"a backslash takes a lone CR only", "'a\\\rb'c", "<L>c"},
        {"a comment opener inside opens nothing", "x\"/*\" y */ z", "x<L> y */ z"},
        {"nor does a double slash", "\"http://x\" c", "<L> c"},
        {"an unclosed literal ends the text", "a\"bc", "a"},
        {"a backslash at the end", "\"a\\", ""},
    };
    check(cases);
}

TEST(DirectiveLayer, DropsDirectiveLinesWithTheirLineEnd) {
    // The lengths lie around the 1,024 characters behind the hash that are dropped. Of 1,100
    // characters, 1,100 - 1,024 = 76 come through together with the LF; exactly 1,024 use up the
    // room, so that the LF itself comes through; 1,023 leave one place for a backslash.
    const std::string text1100(1100, 'x');
    const std::string text1024(1024, 'y');
    const std::string text1023(1023, 'y');
    const Case cases[] = {
        {"an include", "#include <a.h>\nint x;", "int x;"},
        {"a hash anywhere on its line", "a #b\nc", "a c"},
        {"define continues over backslash LF", "#define A \\\n  b \\\n  c\nd", "d"},
        {"define stops at an empty line", "#define A \\\n\nd", "d"},
        {"define continues over backslash CR LF", "#define A \\\r\n  b\r\nd", "d"},
        {"a blank after the hash", "# define A \\\nb\nc", "c"},
        {"a conditional continues", "#if A \\\nb\n#endif\nc", "c"},
        {"any directive continues", "#include \\\n<a.h>\nc", "c"},
        {"a blank behind the backslash ends it", "#define A \\ \nb", "b"},
        {"a literal ending in a backslash is one code", "#define S \"\\\\\"\nb", "b"},
        {"a literal over a backslash LF", "#define S \"a\\\nb\"\nc", "c"},
        {"each continued line has its own room", "#define A \\\n" + text1100 + "\nz",
         std::string(76, 'x') + "\nz"},
        {"a backslash as the 1024th character continues", "#" + text1023 + "\\\nq\nz", "q\nz"},
        {"both branches reach the top", "#if A\nf\n#else\ng\n#endif\n", "f\ng\n"},
        {"a brace in a directive counts for nothing", "#define B {\nx", "x"},
        {"an apostrophe costs its line only", "#error don't\nx ' y\nz", "x <L>\nz"},
        {"a comment in a directive extends it to its end", "#if a /* \n */ b\nc", "c"},
        {"a directive at the end of the text", "x\n#endif", "x\n"},
        {"1100 characters: the last 76 come through", "#" + text1100 + "\nz",
         std::string(76, 'x') + "\nz"},
        {"exactly 1024 characters: the LF comes through", "#" + text1024 + "\nz", "\nz"},
    };
    check(cases);
}

TEST(DirectiveLayer, TellsTheBraceLayerItsConditionalLines) {
    // Each conditional opens a brace in its first branch and again in its
    // second: the block closes only when the second is dropped, that is when
    // all three lines are taken for what they are.
    struct Keywords {
        const char* open;
        const char* branch;
        const char* close;
        // False when at least one of the three lines is no conditional. A keyword has to be a
        // whole word in lower case at the start of the directive: "if(A)" counts, "ifdefA",
        // "elsewhere" and "IF" do not, nor does an else on a continued line.
        bool conditional;
    };
    const Keywords cases[] = {
        {"if A", "else", "endif", true},
        {"ifdef A", "elif B", "endif", true},
        {"ifndef A", "elifdef B", "endif", true},
        {"if A", "elifndef B", "endif", true},
        {"  ifdef A", "\t else", " \tendif", true},
        {"if(A)", "else/* c */", "endif // x", true},
        {"if A \\\n  || B", "else \\\r\n  x", "endif", true},
        {"if A", "define B \\\nelse", "endif", false},
        {"ifdefA", "else", "endif", false},
        {"if A", "elsewhere", "endif", false},
        {"if A", "define else", "endif", false},
        {"IF A", "ELSE", "ENDIF", false},
    };
    for (const Keywords& k : cases) {
        // With all three lines recognized, the depth is 1 at the #if and 2 at the branch line, so
        // the second brace is dropped and "}}" closes the block: <B>z. Otherwise the depth reaches
        // 3, "}}" leaves it at 1, and the text ends in an open block with no output.
        std::string text =
            std::string("{\n#") + k.open + "\n{\n#" + k.branch + "\n{\n#" + k.close + "\n}}z";
        EXPECT_EQ(top_codes(text), k.conditional ? "<B>z" : "") << testing::PrintToString(text);
    }
}

// At an else or elif the depth is compared with the depth at its #if; when they differ, text is
// dropped up to the matching #endif, with nested conditionals counted on the way. Parentheses do
// not move this depth, so uneven ones do not cause a branch to be dropped.
TEST(BraceLayer, DropsTheBranchesBehindOneThatMovedTheDepth) {
    const Case cases[] = {
        {"even branches are both read", "#if A\nf{}\n#else\ng{}\n#endif\nz", "f<B>\ng<B>\nz"},
        {"uneven branches in a block", "{\n#if A\n{\n#else\n{ x }\n#endif\n}}z", "<B>z"},
        {"uneven branches at file level", "#if A\nf{\n#else\ng{\n#endif\n}z", "f<B>z"},
        {"a branch that closes the block it stands in", "{\n#if A\n}\n#else\n}\n#endif\nz",
         "<B>\nz"},
        {"the dropped branch ends at its own endif",
         "{\n#if A\n{\n#else\n#if B\n{\n#elif C\n#endif\n{\n#endif\n}}z", "<B>z"},
        {"an endif inside a comment or literal is no endif",
         "{\n#if A\n{\n#else\n/*\n#endif\n*/ '\n#endif\n' {\n#endif\n}}z", "<B>z"},
        {"an else and an endif with no if change nothing", "#else\n{\n#endif\n}z", "<B>z"},
        {"a parenthesis does not count", "{\n#if A\nf((\n#else\ng(\n#endif\n)}z", "<B>z"},
        {"the end of the text in a dropped branch", "{\n#if A\n{\n#else\n{}}}", ""},
        {"the state lives for the whole file",
         "f{\n#if A\n}\n#else\n}\n#endif\ng{}\n#else\n}\n#endif\nz", "f<B>\ng<B>\n}\nz"},
    };
    check(cases);
}

TEST(BraceLayer, RecordsTheDepthOfTheOutermost1024Conditionals) {
    // The deepest conditional is the one whose else is met in the block.
    for (int open : {1024, 1025}) {
        std::string text;
        for (int i = 0; i < open; ++i) {
            text += "#if A\n";
        }
        // This #else belongs to the innermost #if, recorded at depth 0, and is met at depth 1. If
        // the record exists, the second brace is dropped and "}" closes the block. With 1,025 open
        // there is none, both braces count, and the block never closes.
        text += "{\n#else\n{\n#endif\n}";
        // Starts at 1 because the innermost conditional has its #endif already.
        for (int i = 1; i < open; ++i) {
            text += "#endif\n";
        }
        text += "z";
        EXPECT_EQ(top_codes(text), open == 1024 ? "<B>z" : "") << open << " open";
    }
}

// Blocks are folded before groups are matched. That is why the ")" inside the braces of "(a{)}b)c"
// does not close the group, and why the lone "(" in "{(}x" opens none.
TEST(BraceAndParenLayers, FoldOutermostBlocksAndGroups) {
    const Case cases[] = {
        {"a block", "f(a){x{y}z}g", "f<G><B>g"},
        {"a parenthesis inside a block counts for nothing", "{(}x", "<B>x"},
        {"a block inside a group is part of it", "(a{)}b)c", "<G>c"},
        {"nested groups", "((a)(b))c", "<G>c"},
        {"a stray closer is an ordinary character", "}x)y", "}x)y"},
        {"an unclosed block ends the text", "a{b", "a"},
        {"an unclosed group ends the text", "a(b", "a"},
        {"a brace in a literal counts for nothing", "{\"}\"}x", "<B>x"},
    };
    check(cases);
}

// Dropping starts at the "=" and stops in front of the ";", which is kept because it ends the
// declaration. Commas do not stop it, so later declarators go too. An "=" inside parentheses never
// gets here, since the group is one code by then.
TEST(InitializerLayer, DropsInitializersUpToTheirSemicolon) {
    const Case cases[] = {
        {"a simple initializer", "int x = 5;y", "int x ;y"},
        {"a brace list and a second declarator", "int a[] = {1, 2}, b = 3;z", "int a[] ;z"},
        {"a group in an initializer", "int (*p)(int) = f;", "int <G><G> ;"},
        {"an initializer without a semicolon ends the text", "int x = 5", "int x "},
        {"an equals sign inside a group stays", "f(a = b);", "f<G>;"},
    };
    check(cases);
}

}  // namespace
