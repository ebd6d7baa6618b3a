// The wildcard matcher of defjump: '*' any string, '?' any one character,
// [...] a class with ranges, [~...] a negated class, '\' an escape, every
// other character itself. The whole name must match the whole pattern; bytes
// are compared as they are, so case matters.
//
// The name is read once from left to right with the set of pattern positions
// at which matching can go on: no backtracking, no recursion, no heap.
#pragma once

#include <string_view>

// At most this many positions are kept at a time; a closure that would hold
// more keeps the lowest ones and drops the rest without a message.
constexpr int MAX_POSITIONS = 31;

// Matches name against pattern (both NUL-terminated) and returns 1 or 0.
// Sets missing_bracket, and answers 0, when a step reached a '[' that has no
// ']' behind it; clears it otherwise. Writes nothing.
int match_name(const char* pattern, const char* name, bool& missing_bracket);

// The beginning of pattern that matches only itself: the characters in front
// of its first star, '?', class or escape. A name that does not begin with it
// is turned down by the first steps of a match, before a class is reached.
std::string_view literal_beginning(const char* pattern);

// match_name, and "missing ]" on standard error when a step reached an
// unclosed '[' (once per call).
int match_pattern(const char* pattern, const char* name);
