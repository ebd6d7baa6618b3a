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

// The help text, with '\n' for each line end. The POSIX console's text has a
// line for the list mode and a shell example; the Windows console's has a
// Windows path for the example and no line end behind it.
constexpr std::string_view HELP_HEAD = "DEFJUMP version" XREF_HELP_VERSION
                                       "\n"
                                       "\t\tlocate the source file containing a specified \n"
                                       "\t\tfunction and present it in your favorite editor\n"
                                       "usage:  defjump  function-name\n";
constexpr std::string_view HELP_LIST_MODE =
    "        defjump  -l function-name    (list the matches as FILE:LINE:NAME)\n";
constexpr std::string_view HELP_PATTERNS =
    "function-name may include Unix-style regular expressions:\n"
    "\t*\tMatches any string including the null string.\n"
    "\t?\tMatches any single character.\n"
    "\t[...]\tMatches any one of the characters enclosed.\n"
    "\t[~...]\tMatches any character NOT enclosed.\n"
    "\t-\tMay be used inside brackets to specify range\n"
    "\t\t(i.e. x[1-58] matches x1, x2, ... x5, x8)\n"
    "\t\\\tEscapes special characters.\n"
    "\tOther characters match themselves.\n";
constexpr std::string_view HELP_EXAMPLE_POSIX =
    "example of environment variable:    export DEFJUMPEDIT='vim +%d %s'";
constexpr std::string_view HELP_EXAMPLE_WINDOWS =
    "example of environment variable:    DEFJUMPEDIT=\\bin\\scrawl.exe %s -l%d";

int print_help() {
    const bool posix = platform::console_style() == platform::ConsoleStyle::POSIX;
    std::string help = text::console_text(HELP_HEAD);
    if (posix) {
        help += text::console_text(HELP_LIST_MODE);
    }
    help += text::console_text(HELP_PATTERNS);
    help += posix ? HELP_EXAMPLE_POSIX : HELP_EXAMPLE_WINDOWS;
    help += text::closing_line_end();
    platform::write_out(help);
    return 0;
}

int print_version() {
    platform::write_out(std::string("defjump " XREF_VERSION) +
                        std::string(platform::text_line_end()));
    return 0;
}

// A message that ends the run with status 1, its line end behind it.
int fail(std::string_view message) {
    platform::write_err(std::string(message) + std::string(text::closing_line_end()));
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
        platform::write_err(text::console_text("defjump: can't open funcs.txt\n"));
        return 1;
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
        platform::write_err(text::console_text("defjump: wrong number of arguments\n"));
        return print_help();
    }
    const std::string& pattern = words[0];
    if (pattern == "-?" || pattern == "-h" || pattern == "--help") {
        return print_help();
    }
    if (pattern == "--version") {
        return print_version();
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
