// The end of defjump: the numbered choice among several matches, and the
// hand-over to the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "finder/editor_command.h"
#include "finder/match.h"

// The menu as it is shown: the heading, one numbered line per match, and the
// prompt, which has no line end. Names and file names are shown with their
// control bytes as ^X, padded as shown.
std::string format_menu(const MatchList& matches);

// The entry that an answer chooses, counted from 1, or 0 when it chooses
// none: blanks, TABs and '+' passed over in any mix, one optional '-', then
// the decimal digits up to the first other character, taken at their full
// value however many there are. The number must lie in 1 to match_count.
std::size_t parse_choice(const char* answer, std::size_t match_count);

// Shows the menu and reads answers from input until one chooses an entry,
// then starts the editor on it (launch_editor); an entry that its checks
// refuse writes its message, and the menu is shown again. An answer that has
// not ended within 65,535 bytes is an invalid choice, and the rest of its
// line is dropped. Returns the status to end with: 0 when the user leaves
// with an empty answer or the input has ended, 1 when the editor could not
// be started.
int choose_entry(const EditorCommand& command, const MatchList& matches, ByteReader& input);
