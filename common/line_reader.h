// The line reader of the index reader and of the menu's answers.
#pragma once

#include "common/byte_reader.h"

// Reads one line into buffer, at most room - 1 bytes: CR is dropped (and
// still counts), LF is stored and ends the line, Ctrl-Z ends the line and is
// dropped. The line is terminated with a zero byte. Returns the number of
// bytes stored; 0 means no line. Sets ended when the line ended (LF, Ctrl-Z
// or the end of the input) within the room - 1 bytes taken; when it did not,
// the next byte of the stream still belongs to the same line, even when the
// stream ends right there.
int read_line(char* buffer, int room, ByteReader& stream, bool& ended);
int read_line(char* buffer, int room, ByteReader& stream);
