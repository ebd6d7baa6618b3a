#include "finder/list_mode.h"

#include <string_view>
#include <unordered_set>

#include "common/text_format.h"
#include "finder/entry_check.h"
#include "finder/matcher.h"
#include "index/index_format.h"
#include "platform/platform.h"

namespace {

// Gathers the list's text and hands it on in pieces of LIST_PIECE_SIZE, a
// line that does not fit cut between two of them.
class PieceWriter {
  public:
    explicit PieceWriter(const std::function<void(std::string_view)>& write) : write(write) {
        piece.reserve(LIST_PIECE_SIZE);
    }
    ~PieceWriter() { flush(); }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    void append(std::string_view text) {
        while (!text.empty()) {
            std::size_t taken = std::min(text.size(), LIST_PIECE_SIZE - piece.size());
            piece.append(text.substr(0, taken));
            text.remove_prefix(taken);
            if (piece.size() == LIST_PIECE_SIZE) {
                flush();
            }
        }
    }

    void flush() {
        if (!piece.empty()) {
            write(piece);
            piece.clear();
        }
    }

  private:
    const std::function<void(std::string_view)>& write;
    std::string piece;
};

}  // namespace

IndexScan for_each_match(ByteReader& stream, const std::string& pattern,
                         const std::string& directory,
                         const std::function<void(const IndexEntry&, const std::string&)>& take) {
    SectionReader sections(stream);
    // The matcher would turn down a name without the pattern's literal
    // beginning in its first steps, before it could reach a class and write a
    // message: such names need not go to it.
    const std::string_view literal_prefix = literal_beginning(pattern.c_str());
    sections.keep_names_beginning_with(literal_prefix);
    // The entries of a section share their file name: it is made once.
    std::string section_file;
    std::string file;
    bool first = true;
    IndexEntry entry;
    for (;;) {
        SectionReader::Result result = sections.next_entry(entry);
        if (result == SectionReader::END) {
            return IndexScan::DONE;
        }
        if (result == SectionReader::FORMAT_ERROR) {
            return IndexScan::FORMAT_ERROR;
        }
        if (entry.name[0] == '\0' || match_pattern(pattern.c_str(), entry.name) == 0) {
            continue;
        }
        if (first || section_file != entry.file) {
            first = false;
            section_file = entry.file;
            file =
                platform::is_absolute_path(section_file) ? section_file : directory + section_file;
        }
        take(entry, file);
    }
}

std::string no_match_message(const std::string& pattern) {
    return "defjump: no match for " + text::shown(pattern) + " in " + INDEX_FILE_NAME +
           std::string(text::closing_line_end());
}

int list_matches(ByteReader& stream, const std::string& pattern, const std::string& directory,
                 const ListOutput& output) {
    bool matched = false;
    bool wrote_line = false;
    // The verdict on the last file name checked, which the entries of its
    // section share, and the names refused so far, each told once.
    std::string checked_file;
    bool checked = false;
    bool may_open = false;
    std::string argument;
    std::unordered_set<std::string> refused;
    const std::string_view line_end = platform::text_line_end();
    std::string line;
    IndexScan scan;
    {
        PieceWriter list(output.write_out);
        scan = for_each_match(
            stream, pattern, directory, [&](const IndexEntry& entry, const std::string& file) {
                matched = true;
                if (!checked || file != checked_file) {
                    checked = true;
                    checked_file = file;
                    argument = editor_file_name(file);
                    EntryCheck check = check_entry(argument, entry.name, output.is_regular_file);
                    may_open = check.verdict == EntryVerdict::OPEN;
                    if (!may_open && refused.insert(argument).second) {
                        output.write_err(check.message);
                    }
                }
                if (!may_open) {
                    return;
                }
                line = output.terminal ? text::shown(argument) : argument;
                line += ':';
                line += std::to_string(entry.line);
                line += ':';
                line += output.terminal ? text::shown(entry.name) : std::string(entry.name);
                line += line_end;
                list.append(line);
                wrote_line = true;
            });
    }
    if (scan == IndexScan::FORMAT_ERROR) {
        output.write_err(format_error_message());
        return 1;
    }
    if (!matched) {
        output.write_err(no_match_message(pattern));
        return 1;
    }
    return wrote_line ? 0 : 1;
}
