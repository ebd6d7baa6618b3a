#include "finder/driver.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "finder/editor_command.h"
#include "finder/matcher.h"
#include "finder/menu.h"
#include "index/byte_reader.h"
#include "index/index_format.h"
#include "index/text_format.h"
#include "platform/platform.h"

namespace {

// The help text in its pieces, as they are shown; it ends without a line end.
constexpr std::string_view HELP_TEXTS[] = {
    "DEFJUMP version",
    "2.0",
    "\r\n",
    "\t\tlocate the source file containing a specified \r\n",
    "\t\tfunction and present it in your favorite editor\r\n",
    "usage:  defjump  function-name\r\n",
    "function-name may include Unix-style regular expressions:\r\n",
    "\t*\tMatches any string including the null string.\r\n",
    "\t?\tMatches any single character.\r\n",
    "\t[...]\tMatches any one of the characters enclosed.\r\n",
    "\t[~...]\tMatches any character NOT enclosed.\r\n",
    "\t-\tMay be used inside brackets to specify range\r\n",
    "\t\t(i.e. x[1-58] matches x1, x2, ... x5, x8)\r\n",
    "\t\\\tEscapes special characters.\r\n",
    "\tOther characters match themselves.\r\n",
    "example of environment variable:    DEFJUMPEDIT=\\bin\\scrawl.exe %s -l%d",
};

int print_help() {
    std::string help;
    for (std::string_view piece : HELP_TEXTS) {
        help += piece;
    }
    platform::write_out(help);
    return 0;
}

int fail(std::string_view message) {
    platform::write_err(message);
    return 1;
}

// Reads the index file and keeps every entry whose name the pattern matches.
// Returns 0, or 1 after the message when the file cannot be opened or is not
// in the index format. The file is closed again before the editor starts.
int read_matches(const char* pattern, MatchList& matches) {
    platform::InputFile index;
    if (!index.open(INDEX_FILE_NAME)) {
        return fail(std::string("defjump: can't open ") + INDEX_FILE_NAME + "\r\n");
    }
    // In front of its first '*', '?', '[' or '\\' a pattern matches only
    // itself, so the matcher would turn down a name without that beginning in
    // its first steps, before it could reach a class and write a message:
    // such names need not go to it.
    const std::string_view literal_prefix(pattern, std::strcspn(pattern, "*?[\\"));
    int status = 0;
    {
        ByteReader stream(index);
        SectionReader sections(stream);
        sections.keep_names_beginning_with(literal_prefix);
        IndexEntry entry;
        for (;;) {
            SectionReader::Result result = sections.next_entry(entry);
            if (result == SectionReader::END) {
                break;
            }
            if (result == SectionReader::FORMAT_ERROR) {
                status = fail(std::string("defjump: incorrect file format in ") + INDEX_FILE_NAME);
                break;
            }
            if (match_pattern(pattern, entry.name) != 0) {
                append_match(matches, entry.name, entry.file, entry.line);
            }
        }
    }
    return status;
}

}  // namespace

int run_finder(const std::vector<std::string>& words) {
    if (words.size() != 1) {
        platform::write_err("defjump: wrong number of arguments\r\n");
        return print_help();
    }
    const std::string& pattern = words[0];
    if (pattern == "-?") {
        return print_help();
    }

    std::string value;
    if (!platform::get_environment("DEFJUMPEDIT", value)) {
        return fail("defjump: missing environment variable DEFJUMPEDIT");
    }
    EditorCommand command;
    if (!parse_editor_command(value, command)) {
        return fail("defjump: environment variable DEFJUMPEDIT has no %s pattern");
    }

    MatchList matches;
    int status = read_matches(pattern.c_str(), matches);
    if (status != 0) {
        return status;
    }

    if (matches.match_count == 0) {
        return fail("defjump: no match for " + text::shown(pattern) + " in " + INDEX_FILE_NAME);
    }
    if (matches.match_count == 1) {
        return launch_editor(command, matches.match_names[0], matches.match_files[0],
                             matches.match_lines[0]);
    }
    ByteReader input(stdin, true);
    return choose_entry(command, matches, input);
}
