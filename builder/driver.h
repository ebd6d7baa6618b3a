// The builder's main line: options, the index file, one scan per file.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "builder/arguments.h"
#include "builder/filter_chain.h"
#include "index/entry_sink.h"

// What the command line asks for: appending to the index or replacing it,
// and the file arguments in their order (the words of the command line that
// are no option groups, kept where they stood).
struct Options {
    bool append = false;
    std::vector<Argument> files;
};

// The option scan: a word that begins with '-' is an option group, unless a
// wildcard produced it; every other word is a file argument, lowercased
// where the system ignores the case of file names. The letter a asks for
// appending. Empty (the usage text is due) as soon as a group holds another
// letter.
std::optional<Options> scan_options(std::vector<Argument> arguments);

// The warning for a file whose text ended inside a construct, with its line
// end; empty when nothing was lost.
std::string lost_text_warning(const std::string& name, const LostText& lost);

// Scans the source file name and hands its section to sink. Returns 0 when
// the section was written, 1 when the file cannot be opened (nothing written)
// or reading it failed (its section is then left unfinished).
int process_file(const std::string& name, EntrySink& sink);

// Runs the builder on the rebuilt command line and returns the exit status.
// Writes the progress lines and messages on the console and the index file
// in the current directory, which it replaces only when every file was
// processed.
int run_builder(std::vector<Argument> arguments);
