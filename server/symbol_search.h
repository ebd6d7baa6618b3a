// The ranking of workspace symbols: how well a function's name answers the
// query the user types.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "server/index_data.h"

// Best first. A name that answers in none of these ways is NONE.
enum class SymbolRank {
    EXACT,                 // the query itself, case included
    EXACT_IGNORING_CASE,   // the query with other ASCII case
    PREFIX_IGNORING_CASE,  // begins with the query, ASCII case ignored
    SUBSEQUENCE,           // holds the query's characters in order ("kmlc":
                           // kmem_cache_alloc), ASCII case ignored
    NONE
};

SymbolRank symbol_rank(std::string_view query, std::string_view name);

struct SymbolCandidate {
    std::size_t index;  // which of the indexes
    EntryPlace place;
};

// The entries of the indexes (in their order) that answer query, in rank
// order and in index order within a rank, at most per_rank of each rank. An
// empty query is answered by every entry, in index order.
std::vector<SymbolCandidate> rank_symbols(std::string_view query,
                                          const std::vector<const IndexData*>& indexes,
                                          std::size_t per_rank);
