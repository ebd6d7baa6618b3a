#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "finder/menu.h"
#include "index/byte_reader.h"

namespace {

MatchList two_matches() {
    MatchList matches;
    append_match(matches, "foo", "a.c", 12);
    append_match(matches, "bar", "b.c", -1);
    return matches;
}

const char TWO_MATCH_MENU[] =
    "which one? (CR to exit)\r\n"
    "\t  1:                  foo in a.c                           \r\n"
    "\t  2:                  bar in b.c                           \r\n"
    "\r\n"
    "enter number: ";

TEST(AppendMatch, KeepsCopiesInIndexOrder) {
    MatchList matches;
    std::string name = "foo";
    std::string file = "a.c";
    append_match(matches, name.c_str(), file.c_str(), 12);
    name = "bar";
    append_match(matches, name.c_str(), file.c_str(), -1);
    name = "changed";
    file = "changed";
    EXPECT_EQ(matches.match_count, 2u);
    EXPECT_EQ(matches.match_names, (std::vector<std::string>{"foo", "bar"}));
    EXPECT_EQ(matches.match_files, (std::vector<std::string>{"a.c", "a.c"}));
    EXPECT_EQ(matches.match_lines, (std::vector<std::int32_t>{12, -1}));
}

TEST(FormatMenu, NumbersTheMatchesInFixedColumns) {
    EXPECT_EQ(format_menu(two_matches()), TWO_MATCH_MENU);
}

TEST(FormatMenu, WritesLongNamesWholeAndEmptyNamesPadded) {
    MatchList matches;
    append_match(matches, "a_function_name_of_25_chr", "a_file_name_of_thirty-three_ch.c", 1);
    append_match(matches, "", "empty.c", -1);
    for (int i = 3; i <= 1000; ++i) {
        append_match(matches, "f", "g.c", i);
    }
    std::string menu = format_menu(matches);
    const std::string head =
        "which one? (CR to exit)\r\n"
        "\t  1: a_function_name_of_25_chr in a_file_name_of_thirty-three_ch.c\r\n"
        "\t  2:                      in empty.c                       \r\n"
        "\t  3:                    f in g.c                           \r\n";
    const std::string tail =
        "\t999:                    f in g.c                           \r\n"
        "\t1000:                    f in g.c                           \r\n"
        "\r\n"
        "enter number: ";
    ASSERT_GE(menu.size(), head.size() + tail.size());
    EXPECT_EQ(menu.substr(0, head.size()), head);
    EXPECT_EQ(menu.substr(menu.size() - tail.size()), tail);
    // Heading, 1000 lines, and the empty line of the prompt.
    size_t line_ends = 0;
    for (size_t at = menu.find("\r\n"); at != std::string::npos; at = menu.find("\r\n", at + 2)) {
        ++line_ends;
    }
    EXPECT_EQ(line_ends, 1002u);
}

TEST(ParseChoice, PassesOverBlanksTabsAndPlusThenReadsASigned16BitNumber) {
    struct Case {
        std::string answer;
        std::int16_t choice;
    };
    const Case cases[] = {
        {"2\n", 2},          {" 2\n", 2},      {"+2\n", 2},
        {"+ +2\n", 2},       {"\t+\t 3\n", 3}, {"2x\n", 2},
        {"1 2\n", 1},        {"007\n", 7},     {"2", 2},
        {"0\n", 0},          {"-1\n", -1},     {"-0\n", 0},
        {"+-2\n", -2},       {" - 2\n", 0},    {"-+2\n", 0},
        {"--2\n", 0},        {"x\n", 0},       {"   \n", 0},
        {"\n", 0},           {"", 0},          {"65538\n", 2},
        {"131073\n", 1},     {"65535\n", -1},  {"32767\n", 32767},
        {"32768\n", -32768}, {"-65535\n", 1},  {"99999999999999999999\n", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_choice(c.answer.c_str()), c.choice) << testing::PrintToString(c.answer);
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

TEST(ChooseEntry, LeavesOnAnEmptyAnswerOrAtTheEndOfInput) {
    const std::string menu = TWO_MATCH_MENU;
    const std::string again = menu + "\r\ninvalid choice\r\n";
    struct Case {
        std::string input;
        std::string stdout_text;
    };
    const Case cases[] = {
        {"\n", menu},
        {"\r\n", menu},
        {"", menu},
        {"\n2\n", menu},
        {"x", again + menu},
        {"0\n-1\nx\n   \n3\n\n", again + again + again + again + again + menu},
        // A Ctrl-Z alone stores nothing although the input goes on.
        {"\x1a\n", again + menu},
        {"\x1a", again + menu},
        {"\r\r\r\n", menu},
    };
    for (const Case& c : cases) {
        MenuRun run = run_menu(two_matches(), c.input);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(c.input);
        EXPECT_EQ(run.stdout_text, c.stdout_text) << testing::PrintToString(c.input);
        EXPECT_EQ(run.stderr_text, "") << testing::PrintToString(c.input);
    }
}

TEST(ChooseEntry, AValidChoiceStartsTheEditor) {
    const std::string menu = TWO_MATCH_MENU;
    const std::string again = menu + "\r\ninvalid choice\r\n";
    struct Case {
        std::string input;
        std::string stdout_text;
    };
    const Case cases[] = {
        {"2\n", menu},
        {"1", menu},
        {"65537\n", menu},
        {"9\n+ +2x\n", again + menu},
    };
    for (const Case& c : cases) {
        MenuRun run = run_menu(two_matches(), c.input);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.input);
        EXPECT_EQ(run.stdout_text, c.stdout_text) << testing::PrintToString(c.input);
        EXPECT_EQ(run.stderr_text, "defjump: exec failed") << testing::PrintToString(c.input);
    }
}

TEST(LaunchEditor, ReportsAnEditorThatCannotBeStarted) {
    EditorCommand command;
    command.editor_program = "/nonexistent/editor";
    command.command_template = "%s -l%d";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = launch_editor(command, "foo", "a.c", 12);
    std::string stdout_text = testing::internal::GetCapturedStdout();
    std::string stderr_text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(stdout_text, "");
    EXPECT_EQ(stderr_text, "defjump: exec failed");
}

}  // namespace
