// The matches of a pattern: the entries of the index whose names it matched,
// which the menu offers and the editor is started on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of the index whose name matched the pattern, with its own copies
// of the texts.
struct Match {
    std::string name;
    std::string file;   // as the current directory sees it
    std::int32_t line;  // -1 where the index gives none
};

// The matches in index-file order.
using MatchList = std::vector<Match>;
