// The builder's main line: options, the index file, one scan per file.
#pragma once

#include <string>
#include <vector>

// Runs the builder on the rebuilt argument vector (entry 0 is the program's
// path) and returns the exit status. Writes the progress lines and messages
// on the console and the index file in the current directory.
int run_builder(std::vector<std::string> arguments);
