// One match of the finder: an entry of the index whose name matched the
// pattern.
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
