// The main line of defjump: the argument, DEFJUMPEDIT, the index file, the
// matching, and the dispatch to the editor or the menu.
#pragma once

#include <string>
#include <vector>

// Runs the finder on the words of its command line (behind the program name)
// and returns the exit status; returns not at all when the editor was started
// in the finder's place.
int run_finder(const std::vector<std::string>& words);
