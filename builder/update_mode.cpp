#include "builder/update_mode.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <utility>

#include "builder/driver.h"
#include "common/text_format.h"
#include "index/index_format.h"
#include "index/index_search.h"
#include "index/index_sections.h"
#include "index/index_writer.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;

// The new index's stdio buffer and the buffer of the copy (see driver.cpp on
// why the stdio buffer is handed over).
char index_buffer[BUFFER_SIZE];
unsigned char copy_buffer[BUFFER_SIZE];

// What sections are compared by.
std::string key_of(std::string_view name) {
    return normalised_file_name(name, '/');
}

// The directory of a key and its last component ("" for the index's own
// directory; the separator stays for the top of the tree).
std::pair<std::string_view, std::string_view> split_key(std::string_view key) {
    std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos) {
        return {std::string_view(), key};
    }
    std::size_t directory_end = slash;
    if (slash == platform::drive_length(key)) {
        ++directory_end;  // "/" or "X:/"
    }
    return {key.substr(0, directory_end), key.substr(slash + 1)};
}

// Whether no component of a relative path begins with '.': a tree search
// enters no such directory.
bool enters_no_hidden_directory(std::string_view path) {
    std::size_t position = 0;
    while (position < path.size()) {
        if (path[position] == '.') {
            return false;
        }
        std::size_t slash = path.find('/', position);
        if (slash == std::string_view::npos) {
            return true;
        }
        position = slash + 1;
    }
    return true;
}

bool pattern_matches(const UpdatePattern& pattern, std::string_view key) {
    auto [directory, last] = split_key(key);
    if (!platform::name_matches_wildcard(pattern.last, last)) {
        return false;
    }
    if (directory == pattern.directory) {
        return true;
    }
    if (!pattern.tree) {
        return false;
    }
    if (pattern.directory.empty()) {
        // Below the index's own directory: a relative path that does not
        // climb out of it.
        return !platform::is_absolute_path(directory) && enters_no_hidden_directory(directory);
    }
    std::string_view top = pattern.directory;
    const bool ends_in_separator = top.back() == '/';
    if (directory.size() <= top.size() || !directory.starts_with(top) ||
        (!ends_in_separator && directory[top.size()] != '/')) {
        return false;
    }
    return enters_no_hidden_directory(directory.substr(top.size() + (ends_in_separator ? 0 : 1)));
}

// Each scanned section goes to the index and to the caller's sink.
class BothSinks final : public EntrySink {
  public:
    BothSinks(EntrySink& first, EntrySink& second) : first(first), second(second) {}
    void write_heading(std::string_view file_name) override {
        first.write_heading(file_name);
        second.write_heading(file_name);
    }
    void write_entry(std::string_view function_name, std::int32_t line_number) override {
        first.write_entry(function_name, line_number);
        second.write_entry(function_name, line_number);
    }
    void write_terminator() override {
        first.write_terminator();
        second.write_terminator();
    }

  private:
    EntrySink& first;
    EntrySink& second;
};

// A file to scan, once, and whether the old index had a section for it.
struct Wanted {
    std::string path;
    std::string heading;
    bool placed = false;
};

// A typed name of no file, whose section goes, and whether there was one.
struct Removal {
    std::string path;
    bool found = false;
};

// One step of the new index: the old index's bytes from begin to end, or
// (file >= 0) the section of a file scanned anew.
struct Step {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    long file = -1;
};

enum class Copied { DONE, CANNOT_READ, CANNOT_WRITE };

// Copies the old index's bytes from begin to end into index, reading it on
// from at (which moves along); the bytes in front of begin are passed over.
Copied copy_bytes(platform::InputFile& old, std::uint64_t& at, std::uint64_t begin,
                  std::uint64_t end, std::FILE* index) {
    while (at < end) {
        std::uint64_t wanted = end - at;
        long count = old.read(copy_buffer, wanted < BUFFER_SIZE ? wanted : BUFFER_SIZE);
        if (count <= 0) {
            return Copied::CANNOT_READ;  // an error, or the file is shorter than it was
        }
        std::uint64_t piece_end = at + static_cast<std::uint64_t>(count);
        if (piece_end > begin) {
            std::uint64_t from = begin > at ? begin - at : 0;
            std::size_t size = static_cast<std::size_t>(piece_end - at - from);
            if (std::fwrite(copy_buffer + from, 1, size, index) != size) {
                return Copied::CANNOT_WRITE;
            }
        }
        at = piece_end;
    }
    return Copied::DONE;
}

std::string heading_for(const std::string& down_to_here, const std::string& name) {
    if (platform::is_absolute_path(name)) {
        return name;
    }
    const char separator = platform::current_directory_prefix().back();
    return normalised_file_name(down_to_here + name, separator);
}

// Whether the directory part of a wildcard word ends in the component "**".
bool names_a_tree(std::string_view directory_part) {
    const std::size_t size = directory_part.size();
    if (size < 3 || directory_part.substr(size - 3, 2) != "**" ||
        !platform::is_path_separator(directory_part.back())) {
        return false;
    }
    return size == 3 || platform::is_path_separator(directory_part[size - 4]) ||
           platform::drive_length(directory_part) == size - 3;
}

UpdatePattern pattern_for(const std::string& down_to_here, const std::string& word) {
    UpdatePattern pattern;
    std::string directory = platform::directory_prefix(word);
    pattern.last = word.substr(directory.size());
    pattern.tree = names_a_tree(directory);
    if (pattern.tree) {
        directory.resize(directory.size() - 3);
    }
    if (!platform::is_absolute_path(directory)) {
        directory = down_to_here + directory;
    }
    pattern.directory = key_of(directory);
    if (pattern.directory == ".") {
        pattern.directory.clear();
    }
    return pattern;
}

void lowercase(std::string& name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

void report_waiting() {
    platform::write_err("waiting for another mkxref in this directory" +
                        std::string(platform::text_line_end()));
}

}  // namespace

std::string path_down_to_here(std::string_view current, int levels) {
    std::string path;
    std::size_t end = current.size();
    for (int level = 0; level < levels; ++level) {
        while (end > 0 && platform::is_path_separator(current[end - 1])) {
            --end;
        }
        std::size_t start = end;
        while (start > 0 && !platform::is_path_separator(current[start - 1])) {
            --start;
        }
        if (start == end || start < platform::drive_length(current)) {
            break;
        }
        path.insert(0, std::string(current.substr(start, end - start)) + "/");
        end = start;
    }
    return path;
}

UpdateResult update_index(const UpdateRequest& request, const UpdateOutput& output) {
    UpdateResult result;
    const auto cannot_open = [&] {
        output.err(text::console_text("can't open funcs.txt\n"));
        return result;
    };
    const auto cannot_write = [&] {
        output.err(text::console_text("can't write funcs.txt\n"));
        return result;
    };
    const auto cannot_process = [&](const std::string& path) {
        output.err("can't process " + text::shown(path) + std::string(text::closing_line_end()));
        return result;
    };
    const auto path_of = [&](const std::string& heading) {
        return platform::is_absolute_path(heading) ? heading : request.index_directory + heading;
    };

    // The files to scan, each once, and the typed names of no file.
    std::vector<Wanted> wanted;
    std::vector<Removal> removals;
    std::unordered_map<std::string, std::size_t> wanted_by_key;
    std::unordered_map<std::string, std::size_t> removal_by_key;
    for (const UpdateFile& file : request.files) {
        std::string key = key_of(file.heading);
        if (wanted_by_key.count(key) != 0 || removal_by_key.count(key) != 0) {
            continue;
        }
        if (file.typed && platform::file_is_missing(file.path.c_str())) {
            removal_by_key.emplace(std::move(key), removals.size());
            removals.push_back({file.path});
            continue;
        }
        wanted_by_key.emplace(std::move(key), wanted.size());
        wanted.push_back({file.path, file.heading});
    }

    // The old index is read under the lock, and judged again as it is
    // opened: what was found may have been swapped since.
    platform::FileReplacement replacement;
    using Start = platform::FileReplacement::Start;
    if (!replacement.open(request.index_path.c_str(),
                          request.above ? Start::COPY_TRUSTED : Start::COPY, output.waiting) ||
        !replacement.old_target().is_open()) {
        return cannot_open();
    }
    platform::InputFile& old = replacement.old_target();
    result.before = old.stamp();

    // The first reading: which of the old sections stay, which are scanned
    // anew and which go.
    std::vector<Step> steps;
    bool removed = false;
    std::uint64_t sections_end = 0;
    const auto keep = [&steps](std::uint64_t begin, std::uint64_t end) {
        if (!steps.empty() && steps.back().file < 0 && steps.back().end == begin) {
            steps.back().end = end;
        } else {
            steps.push_back({begin, end, -1});
        }
    };
    SectionSplitter splitter(
        [&old](unsigned char* to, std::size_t size) { return old.read(to, size); });
    SectionSplitter::Section section;
    SectionSplitter::Result read;
    while ((read = splitter.next(section)) == SectionSplitter::SECTION) {
        sections_end = section.end;
        std::string key = key_of(section.file);
        auto named = wanted_by_key.find(key);
        if (request.every_section && named == wanted_by_key.end()) {
            std::string path = path_of(section.file);
            if (platform::file_is_missing(path.c_str())) {
                removed = true;
                continue;
            }
            named = wanted_by_key.emplace(std::move(key), wanted.size()).first;
            wanted.push_back({std::move(path), section.file});
        }
        if (named != wanted_by_key.end()) {
            Wanted& file = wanted[named->second];
            if (file.placed) {
                removed = true;  // a later section of the same file
                continue;
            }
            file.placed = true;
            file.heading = section.file;
            steps.push_back({0, 0, static_cast<long>(named->second)});
            continue;
        }
        if (auto removal = removal_by_key.find(key); removal != removal_by_key.end()) {
            removals[removal->second].found = true;
            removed = true;
            continue;
        }
        bool gone = false;
        for (const UpdatePattern& pattern : request.patterns) {
            if (pattern_matches(pattern, key)) {
                gone = platform::file_is_missing(path_of(section.file).c_str());
                break;
            }
        }
        if (gone) {
            removed = true;
            continue;
        }
        keep(section.begin, section.end);
    }
    // New sections would be read as part of a last section without its
    // terminator, or lie hidden behind the line that ends the reading.
    if (read == SectionSplitter::FORMAT_ERROR || splitter.read_failed() ||
        splitter.ended_inside_a_section() || splitter.ended_before_the_end() ||
        splitter.last_byte() != ';') {
        return cannot_open();
    }
    if (splitter.size() > sections_end) {
        keep(sections_end, splitter.size());  // the blank lines behind the last section
    }
    if (!request.only_held_sections) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!wanted[i].placed) {
                steps.push_back({0, 0, static_cast<long>(i)});
            }
        }
    }
    int n = 0;
    for (const Step& step : steps) {
        n += step.file >= 0 ? 1 : 0;
    }

    output.out(text::console_text("Updating " + text::shown(request.index_path) + "...\n"));
    if (!request.only_held_sections) {
        for (const Removal& removal : removals) {
            if (!removal.found) {
                return cannot_process(removal.path);
            }
        }
    }
    if (n == 0 && !removed) {
        result.status = 0;  // nothing to change: the index stays as it is
        return result;
    }

    // The second reading: the kept bytes copied, the files scanned between.
    if (!old.rewind()) {
        return cannot_open();
    }
    std::FILE* index = replacement.stream();
    std::setvbuf(index, index_buffer, _IOFBF, BUFFER_SIZE);
    SectionWriter writer(index);
    std::optional<BothSinks> both;
    if (output.also != nullptr) {
        both.emplace(writer, *output.also);
    }
    EntrySink& sink = both ? static_cast<EntrySink&>(*both) : writer;
    std::uint64_t at = 0;
    int i = 0;
    for (const Step& step : steps) {
        if (step.file < 0) {
            Copied copied = copy_bytes(old, at, step.begin, step.end, index);
            if (copied == Copied::CANNOT_READ) {
                return cannot_open();
            }
            if (copied == Copied::CANNOT_WRITE) {
                return cannot_write();
            }
            continue;
        }
        const Wanted& file = wanted[static_cast<std::size_t>(step.file)];
        output.out(progress_line(file.path, ++i, n));
        LostText lost;
        // A heading that funcs.txt cannot hold would not read back.
        if (!index_can_hold(file.heading) || !scan_source(file.path, file.heading, sink, lost)) {
            return cannot_process(file.path);
        }
        output.err(lost_text_warning(file.path, lost));
        if (std::ferror(index)) {
            return cannot_write();
        }
    }
    if (!replacement.commit()) {
        return cannot_write();
    }
    result.status = 0;
    result.changed = true;
    result.after = replacement.committed();
    return result;
}

int run_update(const std::vector<Argument>& arguments) {
    platform::InputFile probe;
    NearestIndex found;
    IndexSearch search = find_nearest_index("", probe, found, [](const std::string& path) {
        platform::write_err(path + " passed over: another user may write it" +
                            std::string(platform::text_line_end()));
    });
    probe.close();
    std::string down_to_here;
    if (search == IndexSearch::FOUND && found.levels > 0) {
        const std::string here = platform::current_directory();
        down_to_here = path_down_to_here(here, found.levels);
        if (here.empty()) {
            search = IndexSearch::UNREADABLE;
        }
        if (platform::lowercase_file_names()) {
            lowercase(down_to_here);
        }
    }
    if (search != IndexSearch::FOUND) {
        platform::write_err(text::console_text("can't open funcs.txt\n"));
        return 1;
    }

    UpdateRequest request;
    request.index_path = found.path;
    request.index_directory = found.directory;
    request.above = found.levels > 0;
    request.every_section = arguments.empty();
    for (const Argument& argument : arguments) {
        if (!argument.from_wildcard) {
            request.files.push_back(
                {argument.text, heading_for(down_to_here, argument.text), true});
            continue;
        }
        std::vector<Argument> matches = wildcard_matches(argument.text);
        for (Argument& match : matches) {
            if (platform::lowercase_file_names()) {
                lowercase(match.text);
            }
            std::string heading = heading_for(down_to_here, match.text);
            request.files.push_back({std::move(match.text), std::move(heading), false});
        }
        request.patterns.push_back(pattern_for(down_to_here, argument.text));
    }

    UpdateOutput output;
    output.out = platform::write_out;
    output.err = platform::write_err;
    output.waiting = report_waiting;
    return update_index(request, output).status;
}
