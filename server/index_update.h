// The update of an index file on disk after a file was saved: the saved
// file's sections scanned again where they stand, by the update code of
// mkxref's update mode (builder/update_mode.h), under the lock of the index's
// directory and through a temporary file there. No section is added: only
// an index that already holds one for the file changes.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"
#include "server/index_data.h"

struct SavedFileUpdate {
    bool changed = false;        // the index file was replaced
    platform::FileStamp before;  // the index read, as it was then
    platform::FileStamp after;   // the index written
    IndexData sections;          // the saved file's sections, as scanned
};

// Brings the sections of the saved file (an absolute, physical path) up to
// date in the index file at index_path (absolute; above: it lies above the
// saved file's directory, and is judged as an index above is). The file is
// named by the sections as the index's directory sees it, when it lies
// below that directory, or by its absolute path. waiting is called when
// another program holds the lock. False, with message set, when the index
// could not be updated (the message that mkxref -u gives, with the index's
// path in front).
bool update_index_file(const std::string& index_path, bool above, const std::string& saved_file,
                       const std::function<void()>& waiting, SavedFileUpdate& update,
                       std::string& message);
