// The update of an index file on disk after a file was saved: the saved
// file's section rewritten in place, under the lock of the index's directory,
// by the update code that mkxref's update mode runs.
#pragma once

#include <string>

// Brings the section of the saved file (a physical path) up to date in the
// index file at index_path. False, with message set, when the index could
// not be updated.
//
// The update mode's code has not come to this tree yet: until it does, the
// index file is left as it is, and only the server's own copy in memory is
// brought up to date (by its caller). This is the one place where the
// on-disk update is to be called.
bool update_index_file(const std::string& index_path, const std::string& saved_file,
                       std::string& message);
