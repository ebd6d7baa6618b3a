#include "server/symbol_search.h"

#include <array>

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool prefix_ignoring_case(std::string_view query, std::string_view name) {
    if (query.size() > name.size()) {
        return false;
    }
    for (std::size_t k = 0; k < query.size(); ++k) {
        if (lower(query[k]) != lower(name[k])) {
            return false;
        }
    }
    return true;
}

bool subsequence_ignoring_case(std::string_view query, std::string_view name) {
    std::size_t k = 0;
    for (std::size_t n = 0; n < name.size() && k < query.size(); ++n) {
        if (lower(name[n]) == lower(query[k])) {
            ++k;
        }
    }
    return k == query.size();
}

}  // namespace

SymbolRank symbol_rank(std::string_view query, std::string_view name) {
    if (query == name) {
        return SymbolRank::EXACT;
    }
    if (prefix_ignoring_case(query, name)) {
        return query.size() == name.size() ? SymbolRank::EXACT_IGNORING_CASE
                                           : SymbolRank::PREFIX_IGNORING_CASE;
    }
    return subsequence_ignoring_case(query, name) ? SymbolRank::SUBSEQUENCE : SymbolRank::NONE;
}

std::vector<SymbolCandidate> rank_symbols(std::string_view query,
                                          const std::vector<const IndexData*>& indexes,
                                          std::size_t per_rank) {
    constexpr std::size_t RANKS = static_cast<std::size_t>(SymbolRank::NONE);
    std::array<std::vector<SymbolCandidate>, RANKS> ranked;
    std::size_t full = 0;  // ranks that hold per_rank already
    for (std::size_t i = 0; i < indexes.size() && full < RANKS; ++i) {
        const IndexData& data = *indexes[i];
        for (std::uint32_t s = 0; s < data.sections.size() && full < RANKS; ++s) {
            const IndexSection& section = data.sections[s];
            for (std::uint32_t e = 0; e < section.entries.size(); ++e) {
                SymbolRank rank = symbol_rank(query, section.name(section.entries[e]));
                if (rank == SymbolRank::NONE) {
                    continue;
                }
                std::vector<SymbolCandidate>& list = ranked[static_cast<std::size_t>(rank)];
                if (list.size() < per_rank) {
                    list.push_back(SymbolCandidate{i, EntryPlace{s, e}});
                    if (list.size() == per_rank) {
                        ++full;
                    }
                }
            }
        }
    }
    std::vector<SymbolCandidate> candidates;
    for (const std::vector<SymbolCandidate>& list : ranked) {
        candidates.insert(candidates.end(), list.begin(), list.end());
    }
    return candidates;
}
