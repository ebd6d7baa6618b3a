#include "server/trust.h"

#include <filesystem>
#include <system_error>

#include "common/text_format.h"
#include "finder/entry_check.h"
#include "index/index_format.h"
#include "platform/platform.h"

namespace {

std::string parent_of(const std::string& directory) {
    std::size_t slash = directory.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return directory.substr(0, slash);
}

std::string in_directory(const std::string& directory, const char* name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

bool has_colon_component(std::string_view path) {
    return path.find(':') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> find_trusted_index(const std::string& directory, bool* above) {
    std::string here = directory;
    for (bool first = true;; first = false) {
        std::string candidate = in_directory(here, INDEX_FILE_NAME);
        platform::InputFile probe;
        platform::FoundIndex found = probe.open_index(candidate, !first);
        if (found == platform::FoundIndex::OPENED || found == platform::FoundIndex::UNREADABLE) {
            if (above != nullptr) {
                *above = !first;
            }
            return candidate;
        }
        if (here == "/" || platform::is_top_directory(here)) {
            return std::nullopt;
        }
        here = parent_of(here);
    }
}

bool entry_may_be_answered(const std::string& path, std::string_view name,
                           std::string& physical_path, std::string& why) {
    EntryCheck check = check_entry(path, name);
    if (check.verdict != EntryVerdict::OPEN) {
        why = check.reason;
        return false;
    }
    std::error_code error;
    std::filesystem::path physical = std::filesystem::canonical(path, error);
    if (error) {
        why = text::shown(path) + ": no such file";
        return false;
    }
    physical_path = physical.string();
    if (has_colon_component(physical_path)) {
        why = text::shown(path) + ": not a local file name";
        return false;
    }
    return true;
}
