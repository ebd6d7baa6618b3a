// What the server trusts of an index: which entries may leave it for the
// client, in a single function, so that every answer passes the same checks.
// Where it looks for an index is find_nearest_index (index/index_search.h),
// the search of defjump and of mkxref's update.
#pragma once

#include <string>
#include <string_view>

// The check every entry passes before it reaches the client: check_entry
// (finder/entry_check.h), the one that defjump and the editor commands apply.
// path is the entry's file as the index names it, joined to the index's
// directory when it is relative; name is the function's name. When the entry
// may be answered, physical_path is set to its file's absolute physical path
// (links and ".." resolved) and true returned; otherwise why tells the
// reason ("NAME: not a local file name", "NAME: no such file", "NAME: not a
// function name"). A file name one of whose components (before or after
// links are resolved) holds ':' is no local file name: it is how archive
// members, remote files and URLs are named to editors. The file must exist
// and be a regular file; the name must be letters, digits and '_' only.
bool entry_may_be_answered(const std::string& path, std::string_view name,
                           std::string& physical_path, std::string& why);
