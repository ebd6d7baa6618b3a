#include "server/source_scan.h"

#include "builder/recognizer.h"
#include "common/byte_reader.h"
#include "platform/platform.h"

IndexSection scan_text(std::string_view file, std::string_view text) {
    IndexData data;
    SectionGatherer gatherer(data);
    gatherer.write_heading(file);
    ByteReader reader(text);
    scan_definitions(reader, gatherer);
    return std::move(data.sections.back());
}

bool scan_file(const std::string& path, std::string_view file, IndexSection& section) {
    platform::InputFile input;
    if (!input.open(path.c_str())) {
        return false;
    }
    IndexData data;
    SectionGatherer gatherer(data);
    gatherer.write_heading(file);
    ByteReader reader(input);
    scan_definitions(reader, gatherer);
    if (reader.failed()) {
        return false;
    }
    section = std::move(data.sections.back());
    return true;
}

FolderScan index_folder(const std::string& folder, std::size_t max_files,
                        const std::atomic<bool>& stop, IndexData& data) {
    FolderScan scan;
    const std::string top = folder.ends_with('/') ? folder : folder + "/";
    for (const char* pattern : {"**/*.c", "**/*.h"}) {
        platform::FileSearch search;
        for (platform::FileSearch::Step step = search.find_file(top + pattern, true);
             step != platform::FileSearch::END; step = search.find_file(std::string(), false)) {
            if (step != platform::FileSearch::FOUND) {
                continue;  // a directory or a name that cannot be read: nothing to index
            }
            if (scan.files == max_files || stop.load()) {
                scan.cut_short = true;
                return scan;
            }
            IndexSection section;
            const std::string& path = search.name();
            if (scan_file(path, std::string_view(path).substr(top.size()), section)) {
                data.sections.push_back(std::move(section));
                ++scan.files;
            }
        }
    }
    return scan;
}
