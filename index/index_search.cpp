#include "index/index_search.h"

#include "index/index_format.h"

namespace {

// The directory above an absolute one, ending in a separator; empty when
// there is none (the top of the tree, or the top of a drive).
std::string parent_of(const std::string& directory) {
    std::string path = directory;
    while (path.size() > 1 && platform::is_path_separator(path.back())) {
        path.pop_back();
    }
    std::size_t end = path.size();
    while (end > 0 && !platform::is_path_separator(path[end - 1])) {
        --end;
    }
    if (end == 0 || end == path.size()) {
        return std::string();
    }
    return path.substr(0, end);
}

std::string with_separator(const std::string& directory) {
    if (directory.empty() || platform::is_path_separator(directory.back())) {
        return directory;
    }
    return directory + "/";
}

}  // namespace

IndexSearch find_nearest_index(const std::string& start, platform::InputFile& index,
                               NearestIndex& found,
                               const std::function<void(const std::string&)>& passed_over) {
    const bool relative = start.empty();
    std::string directory = with_separator(start);
    for (int levels = 0;; ++levels) {
        const std::string path = directory + INDEX_FILE_NAME;
        switch (index.open_index(path, levels > 0)) {
            case platform::FoundIndex::OPENED:
                found = NearestIndex{path, directory, levels};
                return IndexSearch::FOUND;
            case platform::FoundIndex::UNREADABLE:
                found = NearestIndex{path, directory, levels};
                return IndexSearch::UNREADABLE;
            case platform::FoundIndex::PASSED_OVER:
                if (passed_over) {
                    passed_over(path);
                }
                break;
            case platform::FoundIndex::NONE:
                break;
        }
        if (platform::is_top_directory(directory)) {
            return IndexSearch::NONE;
        }
        if (relative) {
            directory += "../";
        } else {
            directory = parent_of(directory);
            if (directory.empty()) {
                return IndexSearch::NONE;
            }
        }
    }
}
