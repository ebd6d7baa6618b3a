// The main line of defjump: the argument, DEFJUMPEDIT, the index file, the
// matching, and the dispatch to the editor or the menu.
#pragma once

// Runs the finder on the command line and returns the exit status; returns
// not at all when the editor was started in the finder's place.
int run_finder(int argc, char** argv);
