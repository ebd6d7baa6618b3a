#include "builder/update_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "builder/console_output.h"
#include "builder/driver.h"
#include "builder/old_index.h"
#include "builder/parallel_scan.h"
#include "common/text_format.h"
#include "index/index_format.h"
#include "index/index_search.h"
#include "index/index_sections.h"
#include "index/index_writer.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;

// The new index's stdio buffer (see driver.cpp on why it is handed over).
char index_buffer[BUFFER_SIZE];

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

// Keys looked up by a view of a heading, without a copy of it.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>{}(key);
    }
};
using KeyTable = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

// The console while the old index is still being read: what the update has
// to say is held back until the old index is known to be whole (a refused
// index is told alone), and then written in its order, "Updating PATH..."
// first, the progress lines counted to the number of files that are scanned
// in the end. From then on each text is written at once.
class HeldConsole {
  public:
    explicit HeldConsole(const UpdateOutput& output) : output(output) {}

    void progress(const std::string& path, int i) {
        if (held) {
            texts.push_back({Text::PROGRESS, path, i});
        } else {
            output.out(progress_line(path, i, n));
        }
    }
    void err(std::string text) {
        if (text.empty()) {
            return;
        }
        if (held) {
            texts.push_back({Text::MESSAGE, std::move(text), 0});
        } else {
            output.err(text);
        }
    }

    // Writes the first line and what is held, then lets every text through.
    void release(const std::string& first_line, int files) {
        n = files;
        output.out(first_line);
        for (const Text& text : texts) {
            if (text.kind == Text::PROGRESS) {
                output.out(progress_line(text.text, text.i, n));
            } else {
                output.err(text.text);
            }
        }
        texts.clear();
        held = false;
    }

  private:
    struct Text {
        enum Kind { PROGRESS, MESSAGE } kind;
        std::string text;
        int i;
    };

    const UpdateOutput& output;
    std::vector<Text> texts;
    bool held = true;
    int n = 0;
};

// The new index, written in its order: the old index's bytes that stay,
// copied from it (several sections that stand together in one copy), and
// the sections scanned anew. The first failure stops it and is kept as its
// message.
class NewIndex {
  public:
    NewIndex(platform::FileReplacement& replacement, EntrySink* also, HeldConsole& console)
        : replacement(replacement), writer(replacement.stream()), console(console) {
        std::setvbuf(replacement.stream(), index_buffer, _IOFBF, BUFFER_SIZE);
        if (also != nullptr) {
            both.emplace(writer, *also);
        }
    }

    void keep(std::uint64_t begin, std::uint64_t end) {
        if (end == begin) {
            return;
        }
        if (kept_end != begin) {
            copy_kept();
            kept_begin = begin;
        }
        kept_end = end;
    }

    // From now on the files are scanned on threads, by scan, in the order in
    // which scan() is called for them.
    void scan_on(ParallelScan* threads) { parallel = threads; }

    void scan(const Wanted& file) {
        copy_kept();
        if (failed()) {
            return;
        }
        console.progress(file.path, ++scanned);
        LostText lost;
        EntrySink& sink = both ? static_cast<EntrySink&>(*both) : writer;
        // A heading that funcs.txt cannot hold would not read back.
        if (!index_can_hold(file.heading) ||
            !write_section(file.path, file.heading, parallel, sink, lost)) {
            fail("can't process " + text::shown(file.path) + std::string(text::closing_line_end()));
            return;
        }
        console.err(lost_text_warning(file.path, lost));
        if (std::ferror(replacement.stream())) {
            fail(text::console_text("can't write funcs.txt\n"));
        }
    }

    // Copies what is still to be copied; false after a failure.
    bool finish() {
        copy_kept();
        return !failed();
    }

    // Copies the old bytes kept so far.
    void copy_kept() {
        if (kept_end > kept_begin && !failed()) {
            using Copied = platform::FileReplacement::Copied;
            Copied copied = replacement.copy_from_old(kept_begin, kept_end - kept_begin);
            if (copied == Copied::CANNOT_READ) {
                // It is shorter than it was, or cannot be read again.
                fail(text::console_text("can't open funcs.txt\n"));
            } else if (copied == Copied::CANNOT_WRITE) {
                fail(text::console_text("can't write funcs.txt\n"));
            }
        }
        kept_begin = kept_end = 0;
    }

    int files_scanned() const { return scanned; }
    bool failed() const { return !failure.empty(); }

  private:
    void fail(std::string message) {
        failure = message;
        console.err(std::move(message));
    }

    platform::FileReplacement& replacement;
    SectionWriter writer;
    std::optional<BothSinks> both;
    HeldConsole& console;
    ParallelScan* parallel = nullptr;
    std::uint64_t kept_begin = 0;
    std::uint64_t kept_end = 0;
    int scanned = 0;
    std::string failure;
};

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

namespace {

// One update, in its steps: the files the request names, the old index read
// and taken apart under the lock, the count of the files to scan, the new
// index written in the order of the old one, and its taking the old one's
// place.
class Update {
  public:
    Update(const UpdateRequest& request, const UpdateOutput& output)
        : request(request), output(output), console(output) {}

    UpdateResult run() {
        collect_files();
        if (!open_old_index()) {
            return result;
        }
        index.emplace(replacement, output.also, console);
        if (!read_old_index()) {
            return result;
        }
        // The table of the files wanted grows here, once no thread reads it.
        for (OldSection& section : later) {
            resolve(section);
        }
        const int n = files_scanned_in_the_end();
        const std::string first_line =
            text::console_text("Updating " + text::shown(request.index_path) + "...\n");
        if (!request.only_held_sections && !every_typed_name_had_a_section(first_line)) {
            return result;
        }
        console.release(first_line, n);
        write_the_rest();
        if (!index->finish()) {
            return result;
        }
        if (n == 0 && !removed) {
            result.status = 0;  // nothing has changed: the index stays as it is
            return result;
        }
        return take_its_place();
    }

  private:
    std::string path_of(const std::string& heading) const {
        return platform::is_absolute_path(heading) ? heading : request.index_directory + heading;
    }

    // The files to scan, each once, and the typed names of no file.
    void collect_files() {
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
    }

    // The old index is read under the lock, and judged again as it is
    // opened: what was found may have been swapped since.
    bool open_old_index() {
        using Start = platform::FileReplacement::Start;
        if (!replacement.open(request.index_path.c_str(),
                              request.above ? Start::COPY_TRUSTED : Start::COPY, output.waiting) ||
            !replacement.old_target().is_open()) {
            output.err(text::console_text("can't open funcs.txt\n"));
            return false;
        }
        result.before = replacement.old_target().stamp();
        return true;
    }

    // How a section is told, on the threads that read the parts: by its
    // heading normalised, which is most often the heading itself. It only
    // reads what the update holds.
    OldSection judge(SectionSplitter::Section& section) const {
        OldSection told;
        told.begin = section.begin;
        told.end = section.end;
        std::string normal;
        std::string_view key = section.file;
        if (!is_normalised_file_name(key)) {
            normal = key_of(key);
            key = normal;
        }
        if (auto named = wanted_by_key.find(key); named != wanted_by_key.end()) {
            told.kind = OldSection::WANTED;
            told.index = named->second;
            told.heading = std::move(section.file);
            return told;
        }
        if (request.every_section) {
            const bool gone = platform::file_is_missing(path_of(section.file).c_str());
            told.kind = gone ? OldSection::GONE : OldSection::PRESENT;
            told.heading = gone ? std::string() : std::move(section.file);
            return told;
        }
        if (auto removal = removal_by_key.find(key); removal != removal_by_key.end()) {
            told.kind = OldSection::REMOVED;
            told.index = removal->second;
            return told;
        }
        for (const UpdatePattern& pattern : request.patterns) {
            if (pattern_matches(pattern, key)) {
                if (platform::file_is_missing(path_of(section.file).c_str())) {
                    told.kind = OldSection::GONE;
                }
                break;
            }
        }
        return told;
    }

    // With a few files named, the new index is written while the old one is
    // still read, part by part, and what is said is held back until the old
    // one is known to be whole. With more, or every file, the old one is read
    // first, so that the progress lines come as the files are scanned.
    bool read_old_index() {
        const bool while_reading = !request.every_section && wanted.size() <= FILES_WHILE_READING;
        OldIndexReading reading(
            replacement.old_target(), result.before.size,
            [this](SectionSplitter::Section& section) { return judge(section); });
        std::vector<OldSection> part;
        while (reading.next_part(part)) {
            for (OldSection& section : part) {
                sections_end = section.end;
                if (while_reading) {
                    write(section);
                } else {
                    later.push_back(std::move(section));
                }
            }
            index->copy_kept();  // while the next part is read
        }
        if (!reading.whole()) {
            // New sections would be read as part of a last section without
            // its terminator, or lie hidden behind the line that ends the
            // reading.
            output.err(text::console_text("can't open funcs.txt\n"));
            return false;
        }
        size = reading.read_to();
        return true;
    }

    // A section of a file that is there, when every file is scanned, is one
    // of a file wanted from then on.
    void resolve(OldSection& section) {
        if (section.kind == OldSection::PRESENT) {
            auto added = wanted_by_key.emplace(key_of(section.heading), wanted.size());
            if (added.second) {
                wanted.push_back({path_of(section.heading), std::string()});
            }
            section.kind = OldSection::WANTED;
            section.index = added.first->second;
        }
    }

    // The new index in the order of the old one: the old sections that stay
    // copied, each named one scanned in its place (the first; the later ones
    // go), the gone ones left out.
    void write(OldSection& section) {
        switch (section.kind) {
            case OldSection::KEEP:
                index->keep(section.begin, section.end);
                break;
            case OldSection::WANTED:
                if (Wanted& file = wanted[section.index]; !file.placed) {
                    file.placed = true;
                    file.heading = std::move(section.heading);  // the old one stays
                    index->scan(file);
                } else {
                    removed = true;  // a later section of the same file
                }
                break;
            case OldSection::REMOVED:
                removals[section.index].found = true;
                removed = true;
                break;
            case OldSection::GONE:
            case OldSection::PRESENT:
                removed = true;
                break;
        }
    }

    // The number of files scanned in the end: those scanned so far and
    // those whose sections are still to be written, and the new ones.
    int files_scanned_in_the_end() {
        std::vector<char> placed(wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            placed[i] = wanted[i].placed ? 1 : 0;
        }
        for (const OldSection& section : later) {
            if (section.kind == OldSection::WANTED) {
                placed[section.index] = 1;
            }
            if (section.kind == OldSection::REMOVED) {
                removals[section.index].found = true;
            }
        }
        const int held = static_cast<int>(std::count(placed.begin(), placed.end(), 1));
        return request.only_held_sections ? held : static_cast<int>(wanted.size());
    }

    // A typed name of no file must have had a section; the first that had
    // none stops the update.
    bool every_typed_name_had_a_section(const std::string& first_line) {
        for (const Removal& removal : removals) {
            if (!removal.found) {
                output.out(first_line);
                output.err("can't process " + text::shown(removal.path) +
                           std::string(text::closing_line_end()));
                return false;
            }
        }
        return true;
    }

    // The files still to scan, in the order in which their sections are
    // written.
    std::vector<Argument> files_still_to_scan() const {
        std::vector<Argument> to_scan;
        std::vector<char> listed(wanted.size());
        for (const OldSection& section : later) {
            if (section.kind == OldSection::WANTED && !wanted[section.index].placed &&
                listed[section.index] == 0) {
                listed[section.index] = 1;
                to_scan.push_back({wanted[section.index].path, false});
            }
        }
        if (!request.only_held_sections) {
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                if (!wanted[i].placed && listed[i] == 0) {
                    to_scan.push_back({wanted[i].path, false});
                }
            }
        }
        return to_scan;
    }

    // The sections read before they were written, then the new files behind
    // them; the files scanned on threads when there are several.
    void write_the_rest() {
        const std::vector<Argument> to_scan = files_still_to_scan();
        if (const int threads = scan_threads(request.jobs, to_scan.size()); threads > 1) {
            parallel.emplace(to_scan, threads);
            index->scan_on(&*parallel);
        }
        for (OldSection& section : later) {
            write(section);
        }
        index->keep(sections_end, size);  // the blank lines behind the last section
        if (!request.only_held_sections) {
            for (const Wanted& file : wanted) {
                if (!file.placed) {
                    index->scan(file);
                }
            }
        }
    }

    UpdateResult take_its_place() {
        // What was said is out before the index takes its place, as each
        // progress line was before its file was scanned.
        if (output.flush) {
            output.flush();
        }
        if (!replacement.commit()) {
            output.err(text::console_text("can't write funcs.txt\n"));
            return result;
        }
        result.status = 0;
        result.changed = true;
        result.after = replacement.committed();
        return result;
    }

    const UpdateRequest& request;
    const UpdateOutput& output;
    UpdateResult result;
    std::vector<Wanted> wanted;
    std::vector<Removal> removals;
    KeyTable wanted_by_key;
    KeyTable removal_by_key;
    platform::FileReplacement replacement;
    HeldConsole console;
    std::optional<ParallelScan> parallel;  // before index, which uses it
    std::optional<NewIndex> index;
    std::vector<OldSection> later;  // read before they are written
    std::uint64_t sections_end = 0;
    std::uint64_t size = 0;
    bool removed = false;  // a section goes
};

}  // namespace

UpdateResult update_index(const UpdateRequest& request, const UpdateOutput& output) {
    return Update(request, output).run();
}

int run_update(const std::vector<Argument>& arguments, int jobs) {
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
    request.jobs = jobs;
    for (const Argument& argument : arguments) {
        if (!argument.from_wildcard) {
            request.files.push_back(
                {argument.text, heading_for(down_to_here, argument.text), true});
            continue;
        }
        std::vector<Argument> matches =
            wildcard_matches(argument.text, scan_threads(jobs, MAX_JOBS));
        for (Argument& match : matches) {
            if (platform::lowercase_file_names()) {
                lowercase(match.text);
            }
            std::string heading = heading_for(down_to_here, match.text);
            request.files.push_back({std::move(match.text), std::move(heading), false});
        }
        request.patterns.push_back(pattern_for(down_to_here, argument.text));
    }

    // The progress lines are collected where standard output is no terminal,
    // as a whole run collects them.
    ConsoleOutput console;
    UpdateOutput output;
    output.out = [&console](std::string_view text) { console.out(text); };
    output.err = [&console](std::string_view text) { console.err(text); };
    output.flush = [&console] { console.flush(); };
    output.waiting = [&console] {
        console.err("waiting for another mkxref in this directory" +
                    std::string(platform::text_line_end()));
    };
    return update_index(request, output).status;
}
