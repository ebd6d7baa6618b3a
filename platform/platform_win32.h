// The parts of the Windows implementation of the operating-system layer that
// work on text alone. platform_win32.cpp is built on them; the unit tests of
// the Windows build call them directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

// The command tail of a whole command line: everything behind the program
// name, as it stands (the blank that separates it included). The program
// name is what the system takes for it: a name in double quotes up to the
// closing quote, else the text up to the first blank or TAB. Blanks and TABs
// in front of the name are passed over.
std::string command_tail_of(std::string_view command_line);

// The words of a command tail split at runs of blanks and TABs; quotes are
// ordinary characters.
std::vector<std::string> words_of(std::string_view command_tail);

// The command line that starts program with command_tail: the program name
// (in double quotes when it holds a blank or a TAB), one blank, the tail.
std::string command_line_for(std::string_view program, std::string_view command_tail);

// Looks name up in an environment block (NAME=VALUE texts, each ended by a
// NUL, the block by an empty one). The name before the first '=' of a text
// must equal name exactly, case included; the value is everything behind
// that '='. False when no text has that name.
bool find_in_environment_block(const char* block, std::string_view name, std::string& value);

}  // namespace platform::win32
