#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/byte_reader.h"
#include "common/text_format.h"
#include "finder/menu.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

MatchList two_matches() {
    return {{"foo", "a.c", 12}, {"bar", "b.c", -1}};
}

// The console's texts, written with '\n' for its line end.
std::string console(std::string_view text) {
    return text::console_text(text);
}

const std::string TWO_MATCH_MENU = console(
    "which one? (CR to exit)\n"
    "\t  1:                  foo in a.c                           \n"
    "\t  2:                  bar in b.c                           \n"
    "\n"
    "enter number: ");

// The message when the editor cannot be started.
const std::string EXEC_FAILED = "defjump: exec failed" + std::string(text::closing_line_end());

TEST(MatchList, KeepsCopiesInIndexOrder) {
    MatchList matches;
    std::string name = "foo";
    std::string file = "a.c";
    matches.push_back({name.c_str(), file.c_str(), 12});
    name = "bar";
    matches.push_back({name.c_str(), file.c_str(), -1});
    name = "changed";
    file = "changed";
    EXPECT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].name, "foo");
    EXPECT_EQ(matches[1].name, "bar");
    EXPECT_EQ(matches[0].file, "a.c");
    EXPECT_EQ(matches[1].file, "a.c");
    EXPECT_EQ(matches[0].line, 12);
    EXPECT_EQ(matches[1].line, -1);
}

TEST(FormatMenu, NumbersTheMatchesInFixedColumns) {
    EXPECT_EQ(format_menu(two_matches()), TWO_MATCH_MENU);
}

TEST(FormatMenu, WritesLongNamesWholeAndEmptyNamesPadded) {
    MatchList matches;
    matches.push_back({"a_function_name_of_25_chr", "a_file_name_of_thirty-three_ch.c", 1});
    matches.push_back({"", "empty.c", -1});
    for (int i = 3; i <= 1000; ++i) {
        matches.push_back({"f", "g.c", i});
    }
    std::string menu = format_menu(matches);
    const std::string head = console(
        "which one? (CR to exit)\n"
        "\t  1: a_function_name_of_25_chr in a_file_name_of_thirty-three_ch.c\n"
        "\t  2:                      in empty.c                       \n"
        "\t  3:                    f in g.c                           \n");
    const std::string tail = console(
        "\t999:                    f in g.c                           \n"
        "\t1000:                    f in g.c                           \n"
        "\n"
        "enter number: ");
    ASSERT_GE(menu.size(), head.size() + tail.size());
    EXPECT_EQ(menu.substr(0, head.size()), head);
    EXPECT_EQ(menu.substr(menu.size() - tail.size()), tail);
    // Heading, 1000 lines, and the empty line of the prompt.
    const std::string line_end = console("\n");
    size_t line_ends = 0;
    for (size_t at = menu.find(line_end); at != std::string::npos;
         at = menu.find(line_end, at + line_end.size())) {
        ++line_ends;
    }
    EXPECT_EQ(line_ends, 1002u);
}

// A name from the index reaches the terminal with no control byte in it:
// ESC, BEL, TAB, DEL and the rest are shown as '^' and the byte XOR 64, and
// the columns are counted in what is shown.
TEST(FormatMenu, ShowsControlBytesAndPadsWhatIsShown) {
    MatchList matches;
    matches.push_back({"f\x1b]52;c;cm0gLXJmIH4gIw==\x07", "a\x1b[1A\x1b[2K.c", 1});
    matches.push_back({"g\x7f\x01", "b\x1f\x1a.c", 2});
    matches.push_back({"\x1b[2J", "\x80\x9b.c", 3});
    EXPECT_EQ(format_menu(matches),
              console("which one? (CR to exit)\n"
                      "\t  1: f^[]52;c;cm0gLXJmIH4gIw==^G in a^[[1A^[[2K.c                 \n"
                      "\t  2:                g^?^A in b^_^Z.c                       \n"
                      "\t  3:                ^[[2J in M-^@M-^[.c                    \n"
                      "\n"
                      "enter number: "));
}

TEST(ParseChoice, PassesOverBlanksTabsAndPlusThenTakesTheNumberAtItsFullValue) {
    struct Case {
        std::string answer;
        std::size_t match_count;
        std::size_t choice;  // 0: no entry
    };
    const Case cases[] = {
        {"2\n", 3, 2},
        {" 2\n", 3, 2},
        {"+2\n", 3, 2},
        {"+ +2\n", 3, 2},
        {"\t+\t 3\n", 3, 3},
        {"2x\n", 3, 2},
        {"1 2\n", 3, 1},
        {"007\n", 7, 7},
        {"2", 3, 2},
        {"0000000000000000000000000000000000000001\n", 1, 1},
        {"0\n", 3, 0},
        {"-1\n", 3, 0},
        {"-0\n", 3, 0},
        {"+-2\n", 3, 0},
        {" - 2\n", 3, 0},
        {"-+2\n", 3, 0},
        {"--2\n", 3, 0},
        {"x\n", 3, 0},
        {"   \n", 3, 0},
        {"\n", 3, 0},
        {"", 3, 0},
        {"4\n", 3, 0},
        // No width wraps the number: each of these is the entry's number
        // plus a power of two.
        {"65537\n", 2, 0},
        {"65538\n", 3, 0},
        {"131073\n", 3, 0},
        {"65535\n", 3, 0},
        {"-65535\n", 3, 0},
        {"4294967297\n", 3, 0},
        {"18446744073709551617\n", 3, 0},
        {"99999999999999999999\n", 3, 0},
        {"1" + std::string(5000, '0') + "1\n", 3, 0},
        // Every entry of a long menu can be chosen.
        {"32767\n", 32767, 32767},
        {"32768\n", 70000, 32768},
        {"65536\n", 70000, 65536},
        {"70000\n", 70000, 70000},
        {"70001\n", 70000, 0},
        {"4294967296\n", 4294967296, 4294967296},
        {"4294967297\n", 4294967296, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_choice(c.answer.c_str(), c.match_count), c.choice)
            << testing::PrintToString(c.answer) << " of " << c.match_count;
    }
}

// Runs the menu on the given input; the answers never choose an entry, or
// the editor cannot be started.
struct MenuRun {
    int status;
    std::string stdout_text;
    std::string stderr_text;
};

MenuRun run_menu(const MatchList& matches, const std::string& input,
                 const std::string& editor_program = "/nonexistent/editor") {
    EditorCommand command;
    command.editor_program = editor_program;
    command.command_template = "%s -l%d";
    ByteReader reader(input);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = choose_entry(command, matches, reader);
    std::string stdout_text = testing::internal::GetCapturedStdout();
    std::string stderr_text = testing::internal::GetCapturedStderr();
    return {status, stdout_text, stderr_text};
}

// The menu's entries name files of a directory of its own: a.c and b.c, so
// that the checks before the start of the editor pass.
class ChooseEntry : public ScratchDirectoryTest {
  protected:
    ChooseEntry() : ScratchDirectoryTest("menu") {}

    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        std::ofstream("a.c") << "int foo(void) {}\n";
        std::ofstream("b.c") << "int bar(void) {}\n";
    }
};

// Each answer, or run of answers, and where the menu goes with it: it leaves
// (status 0) on an empty answer or at the end of the input, or starts the
// editor on a valid choice (here the program cannot be started: status 1 and
// the message), after showing itself once more for each invalid answer.
TEST_F(ChooseEntry, LeavesOrStartsTheEditorAfterTheAnswers) {
    const std::string menu = TWO_MATCH_MENU;
    const std::string again = menu + console("\ninvalid choice\n");
    struct Case {
        std::string input;
        std::string stdout_text;
        bool starts_editor;
    };
    const Case cases[] = {
        {"\n", menu, false},
        {"\r\n", menu, false},
        {"", menu, false},
        {"\n2\n", menu, false},
        {"x", again + menu, false},
        {"0\n-1\nx\n   \n3\n\n", again + again + again + again + again + menu, false},
        // A Ctrl-Z alone stores nothing although the input goes on.
        {"\x1a\n", again + menu, false},
        {"\x1a", again + menu, false},
        {"\r\r\r\n", menu, false},
        {"65537\n", again + menu, false},
        // An answer that has not ended within 65,535 bytes is invalid, and
        // the rest of its line is dropped, up to the end of the input.
        {"2" + std::string(65534, ' ') + "\n\n", again + menu, false},
        {"2" + std::string(65533, ' ') + "\r\n\n", again + menu, false},
        {"2" + std::string(65534, ' '), again + menu, false},
        {std::string(70000, '1'), again + menu, false},
        {std::string(70000, '\r') + "2\n", again + menu, false},
        // A valid choice.
        {"2\n", menu, true},
        {"1", menu, true},
        {"9\n+ +2x\n", again + menu, true},
        // An answer is read whole when it ends within 65,535 bytes.
        {"2" + std::string(65533, ' ') + "\n", menu, true},
        {"2" + std::string(65532, ' ') + "\r\n", menu, true},
        {"2" + std::string(65533, ' '), menu, true},
        // The rest of a line too long to be read whole is dropped: the "x"
        // behind it is no answer of its own.
        {"2" + std::string(65534, ' ') + "x\n2\n", again + menu, true},
        {std::string(100000, '1') + "\n2\n", again + menu, true},
    };
    for (const Case& c : cases) {
        MenuRun run = run_menu(two_matches(), c.input);
        const std::string label = testing::PrintToString(c.input.substr(0, 40));
        EXPECT_EQ(run.status, c.starts_editor ? 1 : 0) << label;
        EXPECT_EQ(run.stdout_text, c.stdout_text) << label;
        EXPECT_EQ(run.stderr_text, c.starts_editor ? EXEC_FAILED : "") << label;
    }
}

// An entry that its checks refuse tells why, and the menu is shown again.
TEST_F(ChooseEntry, ARefusedEntryShowsTheMenuAgain) {
    const MatchList matches = {
        {"foo", "zipfile:a.zip::x.c", 3}, {"bar", "c.c", 4}, {"baz", "b.c", 5}};
    const std::string menu = format_menu(matches);
    const std::string end(platform::text_line_end());
    const std::string not_local = "defjump: zipfile:a.zip::x.c: not a local file name" + end;
    const std::string missing = "defjump: c.c: no such file" + end;
    struct Case {
        std::string input;
        int status;
        std::string stdout_text;
        std::string stderr_text;
    };
    const Case cases[] = {
        {"1\n\n", 0, menu + menu, not_local},
        {"1\n2\n", 0, menu + menu + menu, not_local + missing},
        {"1\n3\n", 1, menu + menu, not_local + EXEC_FAILED},
    };
    for (const Case& c : cases) {
        MenuRun run = run_menu(matches, c.input);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.input);
        EXPECT_EQ(run.stdout_text, c.stdout_text) << testing::PrintToString(c.input);
        EXPECT_EQ(run.stderr_text, c.stderr_text) << testing::PrintToString(c.input);
    }
}

TEST_F(ChooseEntry, EveryEntryOfALongMenuCanBeChosen) {
    MatchList matches;
    for (int i = 1; i <= 70000; ++i) {
        matches.push_back({"f", "a.c", i});
    }
    const std::string menu = format_menu(matches);
    const std::string again = menu + console("\ninvalid choice\n");
    for (const char* answer : {"70000\n", "65536\n", "65537\n", "32768\n"}) {
        MenuRun run = run_menu(matches, answer);
        EXPECT_EQ(run.status, 1) << answer;
        EXPECT_EQ(run.stdout_text, menu) << answer;
        EXPECT_EQ(run.stderr_text, EXEC_FAILED) << answer;
    }
    MenuRun run = run_menu(matches, "70001\n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stdout_text, again + menu);
}

}  // namespace
