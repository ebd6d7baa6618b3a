// Sections made by the scan itself, in memory: from a document's text, from
// a file, or for every C file of a folder that has no index.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "server/index_data.h"

// The section that the scan makes of text, under the heading file.
IndexSection scan_text(std::string_view file, std::string_view text);

// The section of the file at path, under the heading file; false when it
// cannot be opened or read.
bool scan_file(const std::string& path, std::string_view file, IndexSection& section);

// What indexing a folder came to.
struct FolderScan {
    std::size_t files = 0;   // the files scanned
    bool cut_short = false;  // max_files was reached, or stop was set
};

// Indexes the folder's "**/*.c" and then its "**/*.h" (the tree search of
// mkxref: hidden directories and links to directories are not entered) into
// data, each section under the file's name relative to folder. Stops when
// max_files files are scanned or when stop is set.
FolderScan index_folder(const std::string& folder, std::size_t max_files,
                        const std::atomic<bool>& stop, IndexData& data);
