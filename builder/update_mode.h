// The update of an index in place of a whole run: the sections of the files
// named scanned again where they stand, new files appended, the sections of
// files that are gone removed, every other section kept byte for byte.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/arguments.h"
#include "index/entry_sink.h"
#include "platform/platform.h"

// A file the update is to scan again, or whose section it is to remove when
// the file is gone.
struct UpdateFile {
    std::string path;     // to open it from here; the console shows it so
    std::string heading;  // its section's heading when it is new
    bool typed = false;   // a typed name (not found by a wildcard): when no file has it,
                          // its section is removed, and it must have one
};

// A wildcard word, for the sections it would match whose files are gone: a
// section's file matches when its directory is directory (for a tree, is it
// or lies below it, through no directory whose name begins with '.') and its
// last component matches last as the directory search matches names.
struct UpdatePattern {
    std::string directory;  // normalised, from the index's directory; "" for that one
    std::string last;
    bool tree = false;
};

struct UpdateRequest {
    std::string index_path;           // the index, as it was found
    std::string index_directory;      // in front of its relative headings: a path from here
    bool above = false;               // it lies above the directory it was looked for from
    bool every_section = false;       // no word: every file the index names
    bool only_held_sections = false;  // no section is added (nor must a typed name have one)
    std::vector<UpdateFile> files;    // in the order of the words and their matches
    std::vector<UpdatePattern> patterns;
    int jobs = 1;  // as -j gave it (0: one per processor), see scan_threads
};

// Where the update's texts go: progress lines (out), messages and warnings
// (err), each with its line end; waiting is called once when another program
// holds the lock of the index's directory; every section scanned is also
// handed to also, when there is one.
struct UpdateOutput {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    std::function<void()> waiting;
    std::function<void()> flush;  // when there is one: before the index takes its place
    EntrySink* also = nullptr;
};

struct UpdateResult {
    int status = 1;              // 0 when the index is up to date
    bool changed = false;        // it was replaced
    platform::FileStamp before;  // the index that was read, as it was then
    platform::FileStamp after;   // the index written
};

// Brings the index up to date, under the lock of its directory, through a
// temporary file there that takes its place only when everything succeeded:
// on every failure the index is as it was. The old index is read twice, once
// to take it apart into sections (SectionSplitter) and once to copy what is
// kept. An index that is not whole (a format error, a last section without
// its terminator, bytes hidden behind a line that ends the reading, a read
// error) is refused with "can't open funcs.txt", as is one that cannot be
// replaced. Then "Updating PATH...", and a progress line for each file
// scanned, in the order of the new index: the sections of the old one that
// name a file (their heading and the name normalised alike), each put in the
// place of the first of them (the later ones removed) with its heading kept,
// and then the new files, in the order given. A file named twice is scanned
// once. Up to FILES_WHILE_READING files named are scanned on this thread
// while the old index is read; more, or every file, are scanned once it has
// been read, on as many threads as request.jobs asks for (see scan_threads),
// each section written in its place.
UpdateResult update_index(const UpdateRequest& request, const UpdateOutput& output);

// Up to this many files named, the new index is written while the old one is
// read.
constexpr std::size_t FILES_WHILE_READING = 64;

// mkxref's update mode: the nearest trusted funcs.txt at or above the current
// directory (passed-over indexes named on standard error), the names of the
// words joined to the path from its directory down to here, wildcard words
// expanded here, the files scanned on the threads jobs asks for (-j; 0 when
// it was not given). arguments are the file arguments of the option scan over the
// words as unexpanded_arguments gives them (a wildcard word marked as found by
// a wildcard); none means every file the index names. Returns the exit
// status.
int run_update(const std::vector<Argument>& arguments, int jobs);

// The path from the directory levels above the current one down to the
// current one, from current, the current directory's absolute physical path:
// its last levels components, each followed by '/' ("" for 0 levels; all of
// them when it has fewer).
std::string path_down_to_here(std::string_view current, int levels);
