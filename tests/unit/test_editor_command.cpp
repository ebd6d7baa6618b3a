/*
 * Pins how a configured editor command line is taken apart, filled in and started. Parsing turns
 * the value into an `EditorCommand`, whose template is then filled with a file, a name and a line,
 * and launching takes that same pair together with an entry. The parsing and filling tests are
 * tables of plain strings that need no disk, while the launch test needs a real file and captures
 * both output streams.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/text_format.h"
#include "finder/editor_command.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

TEST(ParseEditorCommand, SplitsTheValueAndFindsTheConversions) {
    struct Case {
        std::string value;
        std::string editor_program;
        std::string command_template;
    };
    // The program ends at the first space after leading spaces are skipped, and just that one
    // space is dropped, so "ed  %s" leaves " %s". A tab is an ordinary character here: "\t ed %s"
    // gives the program "\t". The "%s" may stand in the program part, which leaves the template
    // empty for "ed%s".
    const Case cases[] = {
        {"\\bin\\scrawl.exe %s -l%d", "\\bin\\scrawl.exe", "%s -l%d"},
        {"/usr/bin/vim +%d %s", "/usr/bin/vim", "+%d %s"},
        {"ed %s %s", "ed", "%s %s"},
        {"ed %s %s %s", "ed", "%s %s %s"},
        {"ed %s %s %d", "ed", "%s %s %d"},
        {"ed %s%d", "ed", "%s%d"},
        {"ed %d %s", "ed", "%d %s"},
        {"ed %s %D %S", "ed", "%s %D %S"},
        {"ed %%s", "ed", "%%s"},
        {"ed %s%", "ed", "%s%"},
        {"   ed %s -l%d", "ed", "%s -l%d"},
        {"ed  %s", "ed", " %s"},
        {"ed %s ", "ed", "%s "},
        {"ed%s", "ed%s", ""},
        {"%s", "%s", ""},
        {"ed%s -l%d", "ed%s", "-l%d"},
        {"ed\t%s -l%d", "ed\t%s", "-l%d"},
        {"ed\t%s", "ed\t%s", ""},
        {"\t ed %s", "\t", "ed %s"},
        {"/usr/bin/code --goto %s:%d", "/usr/bin/code", "--goto %s:%d"},
    };
    for (const Case& c : cases) {
        EditorCommand command;
        // ASSERT rather than EXPECT, since the two fields mean nothing once parsing has failed.
        ASSERT_TRUE(parse_editor_command(c.value, command)) << c.value;
        EXPECT_EQ(command.editor_program, c.editor_program) << c.value;
        EXPECT_EQ(command.command_template, c.command_template) << c.value;
    }
}

// The two characters must be adjacent and the 's' lower case: "%S", "% s" and "s%" do not count,
// nor does "%d" alone.
TEST(ParseEditorCommand, RefusesAValueWithoutPercentS) {
    for (const char* value : {"", "   ", "ed", "ed %S -l%d", "ed %d", "ed %", "ed % s", "ed s%"}) {
        EditorCommand command;
        // A marker value, to show that a refused value leaves the caller's program as it was.
        command.editor_program = "unchanged";
        EXPECT_FALSE(parse_editor_command(value, command)) << value;
        EXPECT_EQ(command.editor_program, "unchanged") << value;
    }
}

TEST(FillTemplate, FillsConversionsAndLeavesEverythingElse) {
    struct Case {
        std::string command_template;
        std::string file;
        std::string name;
        std::int32_t line;
        std::string command_tail;
    };
    // The first "%s" takes the file and the second the name, wherever "%d" stands. A '0' before
    // the width adds no zeros, so 42 under "%05d" becomes three blanks and "42". After a sequence
    // that is no conversion, scanning goes on at the next '%': "%-%s" keeps "%-" and still fills
    // the "%s".
    const Case cases[] = {
        {"%s -l%d", "a.c", "foo", 123, "a.c -l123"},
        {"%s -l%d", "a.c", "foo", -1, "a.c -l-1"},
        {"%s %s", "a.c", "foo", 123, "a.c foo"},
        {"%s", "a.c", "foo", 123, "a.c"},
        {"", "a.c", "foo", 123, ""},
        {"-n", "a.c", "foo", 123, "-n"},
        {"+%d %s", "a.c", "foo", 123, "+123 a.c"},
        {"--goto %s:%d", "src/a.c", "foo", 7, "--goto src/a.c:7"},
        {"%s -l%d", "a.c", "foo", 2147483647, "a.c -l2147483647"},
        {"%s -l%d", "a.c", "foo", -2147483647 - 1, "a.c -l-2147483648"},
        {"%s -l%d", "a.c", "foo", 40000, "a.c -l40000"},
        {"%s -l%d", "", "", -1, " -l-1"},
        // Widths pad with blanks, on the right after '-', and never cut.
        {"%5s|%-5s|", "a.c", "foo", 1, "  a.c|foo  |"},
        {"%2s", "long.c", "foo", 1, "long.c"},
        {"%5d|%-5d|%1d", "a.c", "foo", 42, "   42|42   |42"},
        {"%05d", "a.c", "foo", 42, "   42"},
        {"%-05d|", "a.c", "foo", 42, "42   |"},
        {"%0s", "a.c", "foo", 1, "a.c"},
        // Every "%d" takes the line; a third "%s" has no value.
        {"%d %d", "a.c", "foo", 9, "9 9"},
        {"%s %s %s", "a.c", "foo", 9, "a.c foo %s"},
        {"%s %s %-4s %d", "a.c", "foo", 9, "a.c foo %-4s 9"},
        {"%s -l%d %s", "a.c", "foo", 9, "a.c -l9 foo"},
        // "%%" is one '%'; any other '%' sequence stands as it is.
        {"%%s %s", "a.c", "foo", 9, "%s a.c"},
        {"100%% %s", "a.c", "foo", 9, "100% a.c"},
        {"%%%s", "a.c", "foo", 9, "%a.c"},
        {"%s %n -l%d", "a.c", "foo", 9, "a.c %n -l9"},
        {"%x %5.2d %S %D", "a.c", "foo", 9, "%x %5.2d %S %D"},
        {"%-%s", "a.c", "foo", 9, "%-a.c"},
        {"%--5s", "a.c", "foo", 9, "%--5s"},
        {"%", "a.c", "foo", 9, "%"},
        {"%-", "a.c", "foo", 9, "%-"},
        {"%12", "a.c", "foo", 9, "%12"},
        {"a%", "a.c", "foo", 9, "a%"},
        // The file name goes in as it is given (editor_file_name guards it).
        {"%8s|%-8s", "./-x.c", "foo", 1, "  ./-x.c|foo     "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill_template(c.command_template, c.file, c.name, c.line), c.command_tail)
            << c.command_template << " with " << c.file << ", " << c.name << ", " << c.line;
    }
}

// The file name is 100 + 1 + 60 + 2 = 163 characters, with 9 in front of it and 9 behind, 181 in
// all.
TEST(FillTemplate, KeepsALongResultWhole) {
    const std::string file = std::string(100, 'd') + "/" + std::string(60, 'f') + ".c";
    const std::string tail = fill_template("-x -y -z %s -l%d", file, "foo", 123456);
    EXPECT_EQ(tail, "-x -y -z " + file + " -l123456");
    EXPECT_EQ(tail.size(), 9u + 163u + 9u);
}

// The width is more than a signed 64-bit integer holds. It is capped at 1,000,000, so "a.c" comes
// out behind 999,997 blanks.
TEST(FillTemplate, HugeWidthIsBoundedInsteadOfOverflowing) {
    const std::string tail = fill_template("%99999999999999999999s", "a.c", "foo", 1);
    EXPECT_EQ(tail.size(), 1000000u);
    EXPECT_EQ(tail.substr(tail.size() - 4), " a.c");
}

// The checks come before the start: a refused entry starts nothing and
// tells why; an entry that passes goes to the editor, here one that cannot
// be started.
TEST(LaunchEditor, ChecksTheEntryAndReportsAnEditorThatCannotBeStarted) {
    const ScratchDirectory scratch("launch");
    const std::filesystem::path file = scratch.path() / "a.c";
    // The file must exist for the first case to get past the checks and reach the failing start.
    // The temporary stream closes at the end of this statement, so the text is written before any
    // launch.
    std::ofstream(file) << "int foo(void) { return 0; }\n";
    EditorCommand command;
    command.editor_program = "/nonexistent/editor";
    command.command_template = "%s -l%d";
    const std::string end(platform::text_line_end());
    struct Case {
        std::string file;
        Launch launch;
        std::string stderr_text;
    };
    // The failed start ends its message with the closing line end, the refusals with the
    // platform's text line end. The zipfile entry is refused for its form, with a different
    // message from that of a missing file.
    const Case cases[] = {
        {file.string(), Launch::EXEC_FAILED,
         "defjump: exec failed" + std::string(text::closing_line_end())},
        {"zipfile:a.zip::x.c", Launch::REFUSED,
         "defjump: zipfile:a.zip::x.c: not a local file name" + end},
        {"no-such-file-here.c", Launch::REFUSED,
         "defjump: no-such-file-here.c: no such file" + end},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Launch launch = launch_editor(command, "foo", c.file, 12);
        // Both captures end before the checks, so that failure messages are not swallowed and the
        // next round can start new ones.
        std::string stdout_text = testing::internal::GetCapturedStdout();
        std::string stderr_text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(launch, c.launch) << c.file;
        EXPECT_EQ(stdout_text, "") << c.file;
        EXPECT_EQ(stderr_text, c.stderr_text) << c.file;
    }
}

}  // namespace
