// The builder's main line: options, the index file, one scan per file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "builder/arguments.h"
#include "builder/lost_text.h"
#include "index/entry_sink.h"

// The most threads that -j can ask for.
constexpr int MAX_JOBS = 64;

// What the command line asks for: the usage text or the version, or a run
// that appends to the index or replaces it, on some number of threads, with
// the file arguments in their order (the words of the command line that are
// no option groups, kept where they stood).
struct Options {
    enum class Ask { RUN, HELP, VERSION };
    Ask ask = Ask::RUN;
    bool append = false;
    int jobs = 0;  // as -j gave it, 1 to MAX_JOBS; 0 when not given
    std::vector<Argument> files;
};

// The option scan. A typed word that is exactly -h or --help asks for the
// usage text, --version for the version, wherever it stands; the first such
// word counts. Every other word that begins with '-' and is not "-" alone is
// an option group, unless a wildcard produced it: the letter a asks for
// appending, j for a number of threads, taken from the rest of the group or,
// when j ends it, from the next word (a decimal number of at least 1; more
// than MAX_JOBS counts as MAX_JOBS). A lone "-" is passed over. Every other
// word is a file argument, lowercased where the system ignores the case of
// file names. Empty (the usage text is due, status 1) as soon as a group
// holds another letter or j lacks its number.
std::optional<Options> scan_options(std::vector<Argument> arguments);

// The warning for a file whose text ended inside a construct, with its line
// end; empty when nothing was lost.
std::string lost_text_warning(const std::string& name, const LostText& lost);

// Scans the source file name and hands its section to sink; lost tells what
// construct its text ended inside (see lost_text_warning). Returns 0 when the
// section was written, 1 when the file cannot be opened (nothing written) or
// reading it failed (its section is then left unfinished).
int process_file(const std::string& name, EntrySink& sink, LostText& lost);

// The number of threads the files are scanned on: jobs as -j gave it, else
// one per processor online, at most MAX_JOBS; never more than there are
// files, and 1 where the build scans one file at a time.
int scan_threads(int jobs, std::size_t files);

// The number of threads that the tree searches of the command tail may read
// directories on: as many as the files will be scanned on, as far as the
// words typed tell it before any search (an option that a search would have
// to give its value, and a command line that does not run, give 1).
int search_threads(const std::string& tail);

// Runs the builder on the rebuilt command line and returns the exit status.
// Writes the progress lines and messages on the console and the index file
// in the current directory, which it replaces only when every file was
// processed.
int run_builder(std::vector<Argument> arguments);
