#include "builder/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "builder/char_class.h"
#include "builder/console_output.h"
#include "builder/parallel_scan.h"
#include "builder/recognizer.h"
#include "common/text_format.h"
#include "index/index_format.h"
#include "index/index_writer.h"
#include "platform/platform.h"

namespace {

constexpr size_t INDEX_BUFFER_SIZE = 64 * 1024;

// The index file's stdio buffer. It is handed to setvbuf, since the C library
// may ignore the size asked for when it is to allocate the buffer itself:
// glibc then takes the file system's block size, and the index is written
// 4 KiB per system call, which takes about three times as long on Linux.
char index_buffer[INDEX_BUFFER_SIZE];

// The usage text, with '\n' for each line end. The POSIX console's text has a
// line for the tree wildcard and for each option of this build.
constexpr std::string_view USAGE_POSIX =
    "usage:   mkxref  [options]  foo.c  [bar.c ...]\n"
    "   or:   mkxref  [options]  *.c\n"
    "   or:   mkxref  [options]  '**/*.c'    (the .c files of the whole tree below)\n"
    "options...\n"
    "    -a   append to output file rather than replacing it\n"
    "    -j N scan N files at a time (default: one per processor, at most 64)\n"
    "    -h   show this text (also --help); --version shows the version\n";
constexpr std::string_view USAGE_WINDOWS =
    "usage:   mkxref  [options]  foo.c  [bar.c ...]\n"
    "   or:   mkxref  [options]  *.c\n"
    "options...\n"
    "    -a   append to output file rather than replacing it\n";

// Writes the usage text and returns status: 0 when it was asked for, 1 after
// a command line that the builder cannot run.
int print_usage(int status) {
    platform::write_out(text::console_text(
        platform::console_style() == platform::ConsoleStyle::POSIX ? USAGE_POSIX : USAGE_WINDOWS));
    return status;
}

int print_version() {
    platform::write_out(text::console_text("mkxref " XREF_VERSION "\n"));
    return 0;
}

int report_open_failure() {
    platform::write_err(text::console_text("can't open funcs.txt\n"));
    return 1;
}

int report_write_failure() {
    platform::write_err(text::console_text("can't write funcs.txt\n"));
    return 1;
}

enum class Copy { DONE, CANNOT_READ, UNTERMINATED, CANNOT_WRITE };

unsigned char copy_buffer[INDEX_BUFFER_SIZE];

// In append mode the new index begins as a copy of the old one, every byte
// of it; a missing one is created anew. An old index whose last section has
// no terminator (the last byte other than CR, LF, blank and TAB is not ';')
// is not appended to: the reader would take the new headings for entries of
// that section.
Copy copy_old_index(platform::InputFile& old_index, std::FILE* index) {
    if (!old_index.is_open()) {
        return Copy::DONE;
    }
    unsigned char last = ';';
    for (;;) {
        long count = old_index.read(copy_buffer, sizeof copy_buffer);
        if (count < 0) {
            return Copy::CANNOT_READ;
        }
        if (count == 0) {
            if (last != ';') {
                return Copy::UNTERMINATED;
            }
            // Written out now, so that a disk too small for the copy is
            // found before the first progress line.
            return std::fflush(index) == 0 ? Copy::DONE : Copy::CANNOT_WRITE;
        }
        size_t size = static_cast<size_t>(count);
        for (size_t i = size; i > 0; --i) {
            unsigned char c = copy_buffer[i - 1];
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
                last = c;
                break;
            }
        }
        if (std::fwrite(copy_buffer, 1, size, index) != size) {
            return Copy::CANNOT_WRITE;
        }
    }
}

// Told once, when another run holds the directory's lock.
void report_waiting() {
    platform::write_err("waiting for another mkxref in this directory" +
                        std::string(platform::text_line_end()));
}

// The number of threads that the value of -j asks for: its decimal value, at
// most MAX_JOBS; 0 when it is not a decimal number of at least 1.
int job_count(std::string_view value) {
    if (value.empty()) {
        return 0;
    }
    int count = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return 0;
        }
        count = std::min(count * 10 + (c - '0'), MAX_JOBS + 1);
    }
    return std::min(count, MAX_JOBS);
}

// The progress line of file i of n.
std::string progress_line(const std::string& name, int i, int n) {
    std::string progress;
    text::append_padded(progress, text::shown(name), 30, false);
    progress += ": ";
    text::append_number(progress, i, 3, false);
    progress += " of ";
    text::append_number(progress, n, 3, false);
    progress += " files";
    progress += platform::text_line_end();
    return progress;
}

// Writes the section of the next file of the list, name, to sections: scanned
// here, or taken from scan when the files are scanned on threads. lost tells
// what its text ended inside. False when the file cannot be processed.
bool write_section(const std::string& name, ParallelScan* scan, SectionWriter& sections,
                   LostText& lost) {
    if (scan == nullptr) {
        return process_file(name, sections, lost) == 0;
    }
    const ScannedFile& scanned = scan->next();
    switch (scanned.outcome) {
        case ScannedFile::Outcome::SCANNED:
            scanned.section.write_to(name, sections);
            lost = scanned.lost;
            return true;
        case ScannedFile::Outcome::TOO_MANY_ENTRIES:
            return process_file(name, sections, lost) == 0;
        case ScannedFile::Outcome::CANNOT_PROCESS:
            return false;
        case ScannedFile::Outcome::OUT_OF_MEMORY:
            break;
    }
    throw std::bad_alloc();
}

// File names lowered to small letters, where the system ignores case.
void lowercase(std::string& name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace

std::optional<Options> scan_options(std::vector<Argument> arguments) {
    Options options;
    // -h, --help and --version count wherever they stand, before any other
    // word is looked at: the text asked for comes even after a wrong option.
    for (const Argument& argument : arguments) {
        if (argument.from_wildcard) {
            continue;
        }
        if (argument.text == "-h" || argument.text == "--help") {
            options.ask = Options::Ask::HELP;
            return options;
        }
        if (argument.text == "--version") {
            options.ask = Options::Ask::VERSION;
            return options;
        }
    }
    // The file arguments are moved down in the vector, which then becomes
    // the list: a tree search can give many thousands of names.
    size_t files = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i].text;
        if (arguments[i].from_wildcard || word.empty() || word[0] != '-') {
            if (platform::lowercase_file_names()) {
                lowercase(arguments[i].text);
            }
            if (files != i) {
                arguments[files] = std::move(arguments[i]);
            }
            ++files;
            continue;
        }
        for (size_t k = 1; k < word.size(); ++k) {
            if (word[k] == 'a') {
                options.append = true;
            } else if (word[k] == 'j') {
                // The value is the rest of the group, or the next word when
                // the group ends with the j.
                std::string_view value = std::string_view(word).substr(k + 1);
                if (value.empty()) {
                    if (i + 1 == arguments.size()) {
                        return std::nullopt;
                    }
                    value = arguments[++i].text;
                }
                options.jobs = job_count(value);
                if (options.jobs == 0) {
                    return std::nullopt;
                }
                break;
            } else {
                return std::nullopt;
            }
        }
    }
    arguments.resize(files);
    options.files = std::move(arguments);
    return options;
}

std::string lost_text_warning(const std::string& name, const LostText& lost) {
    const char* what = "";
    switch (lost.construct) {
        case Unclosed::NONE:
            return std::string();
        case Unclosed::COMMENT:
            what = "comment";
            break;
        case Unclosed::LITERAL:
            what = "literal";
            break;
        case Unclosed::BLOCK:
            what = "'{'";
            break;
        case Unclosed::GROUP:
            what = "'('";
            break;
        case Unclosed::INITIALIZER:
            what = "initializer";
            break;
    }
    return text::shown(name) + ":" + std::to_string(lost.line) + ": warning: unclosed " + what +
           "; the rest of the file is not indexed" + std::string(platform::text_line_end());
}

int process_file(const std::string& name, EntrySink& sink, LostText& lost) {
    platform::InputFile source;
    if (!source.open(name.c_str())) {
        return 1;
    }
    sink.write_heading(name);
    {
        ByteReader reader(source);
        lost = scan_definitions(reader, sink);
        if (reader.failed()) {
            return 1;
        }
    }
    sink.write_terminator();
    return 0;
}

int scan_threads(int jobs, std::size_t files) {
    // The threads count the files of the list in 32 bits.
    if (!platform::scans_on_threads() || files > std::numeric_limits<std::uint32_t>::max() / 2) {
        return 1;
    }
    int threads = jobs != 0 ? jobs : std::min(platform::online_processors(), MAX_JOBS);
    return static_cast<int>(
        std::min(static_cast<std::size_t>(threads), std::max(files, std::size_t{1})));
}

int search_threads(const std::string& tail) {
    std::optional<Options> options = scan_options(unexpanded_arguments(tail));
    if (!options || options->ask != Options::Ask::RUN) {
        return 1;
    }
    return scan_threads(options->jobs, MAX_JOBS);
}

int run_builder(std::vector<Argument> arguments) {
    std::optional<Options> options = scan_options(std::move(arguments));
    if (!options) {
        return print_usage(1);
    }
    if (options->ask == Options::Ask::HELP) {
        return print_usage(0);
    }
    if (options->ask == Options::Ask::VERSION) {
        return print_version();
    }
    if (options->files.empty()) {
        return print_usage(1);
    }
    const bool append = options->append;
    const int n = static_cast<int>(options->files.size());
    ConsoleOutput console;

    // The new index is written beside the old one and takes its place only
    // when the whole run has succeeded: on every failure funcs.txt stays as
    // it was.
    platform::FileReplacement replacement;
    using Start = platform::FileReplacement::Start;
    if (!replacement.open(INDEX_FILE_NAME, append ? Start::COPY : Start::EMPTY, report_waiting)) {
        return report_open_failure();
    }
    std::FILE* index = replacement.stream();
    std::setvbuf(index, index_buffer, _IOFBF, INDEX_BUFFER_SIZE);
    if (append) {
        Copy copied = copy_old_index(replacement.old_target(), index);
        if (copied == Copy::CANNOT_READ || copied == Copy::UNTERMINATED) {
            return report_open_failure();
        }
        if (copied == Copy::CANNOT_WRITE) {
            return report_write_failure();
        }
    }
    console.out(
        text::console_text(append ? "Appending to funcs.txt...\n" : "Creating funcs.txt...\n"));
    SectionWriter sections(index);
    {
        // With several threads the files are scanned ahead of this loop,
        // which writes their sections and texts in the order of the list,
        // just as one thread does.
        std::optional<ParallelScan> scan;
        const int threads = scan_threads(options->jobs, options->files.size());
        if (threads > 1) {
            scan.emplace(options->files, threads);
        }
        for (int i = 1; i <= n; ++i) {
            const std::string& name = options->files[static_cast<size_t>(i - 1)].text;
            console.out(progress_line(name, i, n));
            LostText lost;
            // A name that funcs.txt cannot hold would not read back.
            if (!index_can_hold(name) ||
                !write_section(name, scan ? &*scan : nullptr, sections, lost)) {
                console.err("can't process " + text::shown(name) +
                            std::string(text::closing_line_end()));
                return 1;
            }
            console.err(lost_text_warning(name, lost));
            if (std::ferror(index)) {
                console.flush();
                return report_write_failure();
            }
        }
    }
    // The progress lines are out before the index takes its place, as each
    // was before its file was scanned.
    console.flush();
    if (!replacement.commit()) {
        return report_write_failure();
    }
    return 0;
}
