// What a file's scan lost: the construct that its text ended inside, with
// the line where it opened, for the builder's warning.
#pragma once

#include <cstdint>

// The construct that the text of a file ended inside, which made the rest of
// the file vanish: that of the lowest layer that was open at the end (an
// unclosed literal inside a block names the literal), with the line on which
// it opened. NONE when nothing was lost: the text ended outside every
// construct, in a line comment, in a directive line, behind a lone '/' or
// '*', in a linkage block, or in a conditional branch that was being dropped.
// A line comment is no construct here: the end of the text inside one names
// the lowest construct open around it.
enum class Unclosed { NONE, COMMENT, LITERAL, BLOCK, GROUP, INITIALIZER };
constexpr int UNCLOSED_KINDS = 6;

struct LostText {
    Unclosed construct = Unclosed::NONE;
    std::int32_t line = 0;  // where the construct opened
    bool settled = false;   // the lowest layer has spoken
};
