// Argument expansion: the builder splits its raw command tail into words
// itself, with its own quoting rules, and replaces each unquoted wildcard word
// by the names of the ordinary files that match it.
#pragma once

#include <string>
#include <vector>

// Takes the next word of tail from position on into word. quote_char is set
// to the quote that opened the word (apostrophe, double quote or grave
// accent), or 0. Returns 1 when a word was taken (an empty one included), 0
// when only white space remained; position moves behind the word.
int next_token(const std::string& tail, size_t& position, std::string& word, char& quote_char);

// One word of the rebuilt command line, and whether a wildcard produced it
// (such a name is always a file argument).
struct Argument {
    std::string text;
    bool from_wildcard = false;
};

// The words of the command tail in command-line order, each unquoted
// wildcard word replaced by the files it names, in the directory's order. A
// name that funcs.txt cannot hold is left out, with a warning on standard
// error, and so are what the search must leave out (a directory of a tree
// that cannot be read, a name too long for the system), each with its
// warning; a wildcard that names no file, or whose every file was left out,
// stays as the word. A tree search may read directories on up to threads
// threads; the names and warnings are the same, in the same order, on any
// number.
std::vector<Argument> expand_arguments(const std::string& tail, int threads = 1);

// The words of the command tail as they stand, before any search: each
// unquoted wildcard word is kept as it is, marked as if a wildcard had
// produced it, so that it counts as a file argument and never as an option.
std::vector<Argument> unexpanded_arguments(const std::string& tail);
