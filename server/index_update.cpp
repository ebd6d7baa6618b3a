#include "server/index_update.h"

bool update_index_file(const std::string& index_path, const std::string& saved_file,
                       std::string& message) {
    (void)index_path;
    (void)saved_file;
    message.clear();
    return true;
}
