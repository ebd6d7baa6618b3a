#include "finder/driver.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "common/byte_reader.h"
#include "common/text_format.h"
#include "finder/editor_command.h"
#include "finder/entry_check.h"
#include "finder/list_mode.h"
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

// Opens the nearest index: the entry named funcs.txt in the current
// directory, whoever owns it, or else in the nearest directory above it, up
// to the top of the tree, that is trusted (InputFile::open_index): an index
// that another user may have written or chosen must not choose what the
// editor opens, and is named on standard error as it is passed over. Sets
// directory to the index's directory as a path from here ("" or "../" for
// each level up). False when none is found or the one found cannot be read.
bool open_nearest_index(platform::InputFile& index, std::string& directory) {
    directory.clear();
    for (;;) {
        const std::string name = directory + INDEX_FILE_NAME;
        switch (index.open_index(name, !directory.empty())) {
            case platform::FoundIndex::OPENED:
                return true;
            case platform::FoundIndex::UNREADABLE:
                return false;
            case platform::FoundIndex::PASSED_OVER:
                platform::write_err("defjump: " + name + " passed over: another user may write it" +
                                    std::string(platform::text_line_end()));
                break;
            case platform::FoundIndex::NONE:
                break;
        }
        if (platform::is_top_directory(directory)) {
            return false;
        }
        directory += "../";
    }
}

int report_open_failure() {
    platform::write_err(text::console_text("defjump: can't open funcs.txt\n"));
    return 1;
}

// Reads the index and keeps every entry whose name the pattern matches, its
// file name as seen from the current directory. Returns 0 when something
// matched, or 1 after the message when no index file is found, it cannot be
// opened or is not in the index format, or nothing matched. The file is
// closed again before the editor starts.
int find_matches(const std::string& pattern, MatchList& matches) {
    std::string directory;
    platform::InputFile index;
    if (!open_nearest_index(index, directory)) {
        return report_open_failure();
    }
    ByteReader stream(index);
    IndexScan scan = for_each_match(stream, pattern, directory,
                                    [&](const IndexEntry& entry, const std::string& file) {
                                        matches.push_back({entry.name, file, entry.line});
                                    });
    if (scan == IndexScan::FORMAT_ERROR) {
        platform::write_err(format_error_message());
        return 1;
    }
    if (matches.empty()) {
        platform::write_err(no_match_message(pattern));
        return 1;
    }
    return 0;
}

// The list mode (list_matches) on the nearest index, onto the console.
int list_mode(const std::string& pattern) {
    std::string directory;
    platform::InputFile index;
    if (!open_nearest_index(index, directory)) {
        return report_open_failure();
    }
    ByteReader stream(index);
    ListOutput output;
    output.write_out = platform::write_out;
    output.write_err = platform::write_err;
    output.terminal = platform::output_is_terminal();
    output.is_regular_file = platform::is_regular_file;
    return list_matches(stream, pattern, directory, output);
}

}  // namespace

int run_finder(const std::vector<std::string>& words) {
    if (words.size() == 2 && words[0] == "-l") {
        return list_mode(words[1]);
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
        launch_editor(command, matches[0].name, matches[0].file, matches[0].line);
        return 1;  // refused, or the editor could not be started
    }
    ByteReader input(stdin, true);
    return choose_entry(command, matches, input);
}
