// The search for the index: the nearest funcs.txt at or above a directory,
// the one that defjump, mkxref's update and the language server all use.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

// Where the search found the index.
struct NearestIndex {
    std::string path;       // the index file: directory followed by its name
    std::string directory;  // its directory as the search reached it, ending in a
                            // separator: "" or "../" for each level above the
                            // current directory; the absolute path of a directory
    int levels = 0;         // how many directories above the start it lies
};

enum class IndexSearch {
    FOUND,       // the index is open for reading
    UNREADABLE,  // the nearest entry of the index's name cannot be read: the search ends there
    NONE,        // no index up to the top of the tree
};

// Looks for the index from start, "" for the current directory (the search
// then climbs by "../") or the absolute, physical path of a directory (it
// then climbs by taking the last component away), up to the top of the tree.
// In the start directory any entry of the index's name counts, whoever owns
// it; above it only one that platform::InputFile::open_index trusts there (an
// index that another user may have written or chosen must not choose what an
// editor opens): each one passed over is named to passed_over (its path) and
// the search goes on. FOUND leaves index open on the file found.
IndexSearch find_nearest_index(const std::string& start, platform::InputFile& index,
                               NearestIndex& found,
                               const std::function<void(const std::string&)>& passed_over = {});
