// What the server trusts of an index: where it looks for one, and which
// entries may leave it for the client. Both are single functions, so that
// every look-up and every answer passes the same checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The nearest funcs.txt at or above directory (an absolute, physical path),
// found as defjump finds its index from there: in directory itself any entry
// of that name, above it only one that platform::InputFile::open_index
// trusts (the user's or root's, that no one else may write; a link of the
// user's or root's that leads to it). The index's path, above set to whether
// it lies above directory; empty when there is none up to the top of the
// tree. An entry of that name that cannot be read ends the search too.
std::optional<std::string> find_trusted_index(const std::string& directory, bool* above = nullptr);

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
