#include "server/index_update.h"

#include <string_view>

#include "builder/update_mode.h"
#include "common/text_format.h"

bool update_index_file(const std::string& index_path, bool above, const std::string& saved_file,
                       const std::function<void()>& waiting, SavedFileUpdate& update,
                       std::string& message) {
    UpdateRequest request;
    request.index_path = index_path;
    request.index_directory = index_path.substr(0, index_path.rfind('/') + 1);
    request.above = above;
    request.only_held_sections = true;
    if (saved_file.size() > request.index_directory.size() &&
        saved_file.starts_with(request.index_directory)) {
        request.files.push_back(
            {saved_file, saved_file.substr(request.index_directory.size()), true});
    }
    request.files.push_back({saved_file, saved_file, true});

    SectionGatherer gatherer(update.sections);
    std::string last_message;
    UpdateOutput output;
    output.out = [](std::string_view) {};
    output.err = [&last_message](std::string_view text) {
        if (!text.empty()) {
            last_message = std::string(text);
        }
    };
    output.waiting = waiting;
    output.also = &gatherer;
    UpdateResult result = update_index(request, output);
    update.changed = result.changed;
    update.before = result.before;
    update.after = result.after;
    if (result.status == 0) {
        return true;
    }
    while (!last_message.empty() && (last_message.back() == '\n' || last_message.back() == '\r')) {
        last_message.pop_back();
    }
    message = text::shown(index_path) + " not updated: " + last_message;
    return false;
}
