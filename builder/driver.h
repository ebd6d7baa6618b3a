// The builder's main line: options, the index file, one scan per file.
#pragma once

#include <string>
#include <vector>

// Runs the builder on the rebuilt argument vector (entry 0 is the program's
// path; found_by_wildcard flags the names that a wildcard produced) and
// returns the exit status. Writes the progress lines and messages on the
// console and the index file in the current directory, which it replaces
// only when every file was processed.
int run_builder(std::vector<std::string> arguments, const std::vector<bool>& found_by_wildcard);

// The option scan of run_builder: takes the option groups out of arguments
// (entry 0 is the program's path) and moves the file arguments down to
// entries 1 to n, in their order; the entries behind n are left as they are.
// An entry that begins with '-' is an option group, unless found_by_wildcard
// flags it (a name that a wildcard produced is always a file argument).
// Returns n, or -1 as soon as a group holds a letter other than a (the usage
// text is due). Sets append when a group holds the letter a.
int scan_options(std::vector<std::string>& arguments, bool& append,
                 const std::vector<bool>& found_by_wildcard = {});
