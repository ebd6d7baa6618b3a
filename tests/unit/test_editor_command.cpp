#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/text_format.h"
#include "finder/editor_command.h"

namespace {

TEST(ParseEditorCommand, SplitsTheValueAndFindsTheConversions) {
    struct Case {
        std::string value;
        std::string editor_program;
        std::string command_template;
    };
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
        ASSERT_TRUE(parse_editor_command(c.value, command)) << c.value;
        EXPECT_EQ(command.editor_program, c.editor_program) << c.value;
        EXPECT_EQ(command.command_template, c.command_template) << c.value;
    }
}

TEST(ParseEditorCommand, RefusesAValueWithoutPercentS) {
    for (const char* value : {"", "   ", "ed", "ed %S -l%d", "ed %d", "ed %", "ed % s", "ed s%"}) {
        EditorCommand command;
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
        // A file name that could be read as an option gets "./" in front,
        // counted in its width.
        {"%s", "-x.c", "foo", 1, "./-x.c"},
        {"%s", "+x.c", "foo", 1, "./+x.c"},
        {"%8s|%-8s", "-x.c", "foo", 1, "  ./-x.c|foo     "},
        {"%s", "x-.c", "foo", 1, "x-.c"},
        {"%s", "./-x.c", "foo", 1, "./-x.c"},
    };
    for (const Case& c : cases) {
        for (ArgumentGuards guards : {ArgumentGuards::FILE_OPTIONS, ArgumentGuards::ALL}) {
            EXPECT_EQ(fill_template(c.command_template, c.file, c.name, c.line, guards),
                      c.command_tail)
                << c.command_template << " with " << c.file << ", " << c.name << ", " << c.line;
        }
    }
}

// What an index from elsewhere could make the editor do: take a file name or
// a function name for an option or a command ('-', '+'), or fetch a file
// name over the network ("scp://", "ftp://"). With all guards each such text
// is made a path of the current directory; with the file options' guard
// alone only a file name beginning with '-' or '+' is.
TEST(FillTemplate, GuardsTextsAnEditorCouldTakeForOptionsCommandsOrAddresses) {
    struct Case {
        std::string command_template;
        std::string file;
        std::string name;
        std::string file_options_tail;
        std::string all_tail;
    };
    const Case cases[] = {
        {"%s %s", "scp://host//x.c", "+!cmd", "scp://host//x.c +!cmd", "./scp://host//x.c ./+!cmd"},
        {"%s %s", "a.c", "-foo", "a.c -foo", "a.c ./-foo"},
        {"%s %s", "-x.c", "+foo", "./-x.c +foo", "./-x.c ./+foo"},
        {"%s %s", "a.c", "f-o+o", "a.c f-o+o", "a.c f-o+o"},
        {"%s %s", "a.c", "", "a.c ", "a.c "},
        {"%s", "ftp://host/x.c", "foo", "ftp://host/x.c", "./ftp://host/x.c"},
        {"%s", "src/http://x.c", "foo", "src/http://x.c", "./src/http://x.c"},
        {"%s", "://", "foo", "://", "./://"},
        // An absolute name is a path already; a ":/" alone is no address.
        {"%s", "/tmp/scp://x.c", "foo", "/tmp/scp://x.c", "/tmp/scp://x.c"},
        {"%s", "a:/b.c", "foo", "a:/b.c", "a:/b.c"},
        {"%s", "a:b//c.c", "foo", "a:b//c.c", "a:b//c.c"},
        {"%s", "", "foo", "", ""},
        // The line number and a third "%s" take no guard; widths count it.
        {"%s -l%d %s", "a.c", "-n", "a.c -l7 -n", "a.c -l7 ./-n"},
        {"+%d %s %s %s", "a.c", "-n", "+7 a.c -n %s", "+7 a.c ./-n %s"},
        {"%12s|%-6s|", "x://y", "+n", "       x://y|+n    |", "     ./x://y|./+n  |"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            fill_template(c.command_template, c.file, c.name, 7, ArgumentGuards::FILE_OPTIONS),
            c.file_options_tail)
            << c.command_template << " with " << c.file << ", " << c.name;
        EXPECT_EQ(fill_template(c.command_template, c.file, c.name, 7, ArgumentGuards::ALL),
                  c.all_tail)
            << c.command_template << " with " << c.file << ", " << c.name;
    }
}

TEST(FillTemplate, KeepsALongResultWhole) {
    const std::string file = std::string(100, 'd') + "/" + std::string(60, 'f') + ".c";
    const std::string tail =
        fill_template("-x -y -z %s -l%d", file, "foo", 123456, ArgumentGuards::ALL);
    EXPECT_EQ(tail, "-x -y -z " + file + " -l123456");
    EXPECT_EQ(tail.size(), 9u + 163u + 9u);
}

TEST(FillTemplate, HugeWidthIsBoundedInsteadOfOverflowing) {
    const std::string tail =
        fill_template("%99999999999999999999s", "a.c", "foo", 1, ArgumentGuards::ALL);
    EXPECT_EQ(tail.size(), 1000000u);
    EXPECT_EQ(tail.substr(tail.size() - 4), " a.c");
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
    EXPECT_EQ(stderr_text, "defjump: exec failed" + std::string(text::closing_line_end()));
}

}  // namespace
