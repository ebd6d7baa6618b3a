#include "finder/driver.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "common/byte_reader.h"
#include "common/text_format.h"
#include "finder/editor_command.h"
#include "finder/list_mode.h"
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
    return fail(std::string("defjump: can't open ") + INDEX_FILE_NAME + "\r\n");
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
        return fail(format_error_message());
    }
    if (matches.empty()) {
        return fail(no_match_message(pattern));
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
        launch_editor(command, matches[0].name, matches[0].file, matches[0].line);
        return 1;  // refused, or the editor could not be started
    }
    ByteReader input(stdin, true);
    return choose_entry(command, matches, input);
}
