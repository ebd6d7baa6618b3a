#include "finder/driver.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "common/byte_reader.h"
#include "common/text_format.h"
#include "finder/editor_command.h"
#include "finder/matcher.h"
#include "finder/menu.h"
#include "index/index_format.h"
#include "index/index_reader.h"
#include "platform/platform.h"

namespace {

// The help text in its pieces, as they are shown; it ends without a line end.
constexpr std::string_view HELP_TEXTS[] = {
    "DEFJUMP version",
    XREF_HELP_VERSION,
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

// Where the index is: the nearest directory, from the current one up to the
// top of the tree, that holds an entry named funcs.txt, as its path from here
// ("" for the current directory, "../" once for each level above). Above the
// current directory, an entry that belongs to someone else (not the user, not
// root) is passed over: a funcs.txt that another user left in a shared
// directory must not choose what the editor opens. False when none is found.
bool find_index_directory(std::string& directory) {
    directory.clear();
    for (;;) {
        platform::EntryOwner owner = platform::entry_owner(directory + INDEX_FILE_NAME);
        if (owner == platform::EntryOwner::OURS ||
            (owner == platform::EntryOwner::FOREIGN && directory.empty())) {
            return true;
        }
        if (platform::is_top_directory(directory)) {
            return false;
        }
        directory += "../";
    }
}

// Reads the index file and keeps every entry whose name the pattern matches,
// its file name as seen from the current directory. Returns 0 when something
// matched, or 1 after the message when no index file is found, it cannot be
// opened or is not in the index format, or nothing matched. The file is
// closed again before the editor starts.
int find_matches(const std::string& pattern_text, MatchList& matches) {
    const char* pattern = pattern_text.c_str();
    std::string directory;
    platform::InputFile index;
    if (!find_index_directory(directory) || !index.open((directory + INDEX_FILE_NAME).c_str())) {
        return fail(std::string("defjump: can't open ") + INDEX_FILE_NAME + "\r\n");
    }
    // The matcher would turn down a name without the pattern's literal
    // beginning in its first steps, before it could reach a class and write a
    // message: such names need not go to it.
    const std::string_view literal_prefix = literal_beginning(pattern);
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
                std::string file = entry.file;
                if (!platform::is_absolute_path(file)) {
                    file.insert(0, directory);
                }
                matches.push_back({entry.name, std::move(file), entry.line});
            }
        }
    }
    if (status == 0 && matches.empty()) {
        status =
            fail("defjump: no match for " + text::shown(pattern_text) + " in " + INDEX_FILE_NAME);
    }
    return status;
}

// The list mode: each match as FILE:LINE:NAME, FILE as the editor would get
// it, for editors and scripts to read. On a terminal the names are shown
// with their control bytes as ^X; elsewhere every byte goes out as it is.
int list_matches(const std::string& pattern) {
    MatchList matches;
    if (int status = find_matches(pattern, matches); status != 0) {
        return status;
    }
    const bool terminal = platform::output_is_terminal();
    const ArgumentGuards guards = editor_argument_guards();
    std::string out;
    for (const Match& match : matches) {
        std::string file = editor_file_argument(match.file, guards);
        out += terminal ? text::shown(file) : file;
        out += ':';
        out += std::to_string(match.line);
        out += ':';
        out += terminal ? text::shown(match.name) : match.name;
        out += platform::text_line_end();
        if (out.size() >= 64 * 1024) {
            platform::write_out(out);
            out.clear();
        }
    }
    platform::write_out(out);
    return 0;
}

}  // namespace

int run_finder(const std::vector<std::string>& words) {
    if (words.size() == 2 && words[0] == "-l") {
        return list_matches(words[1]);
    }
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
    if (int status = find_matches(pattern, matches); status != 0) {
        return status;
    }
    if (matches.size() == 1) {
        return launch_editor(command, matches[0].name, matches[0].file, matches[0].line);
    }
    ByteReader input(stdin, true);
    return choose_entry(command, matches, input);
}
