#include "server/trust.h"

#include <filesystem>
#include <system_error>

#include "common/text_format.h"
#include "finder/entry_check.h"

namespace {

bool has_colon_component(std::string_view path) {
    return path.find(':') != std::string_view::npos;
}

}  // namespace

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
