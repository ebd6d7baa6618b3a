#include "server/index_data.h"

#include <bit>
#include <filesystem>
#include <functional>

#include "common/byte_reader.h"
#include "index/index_reader.h"
#include "platform/platform.h"

namespace {

std::size_t name_hash(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

}  // namespace

void IndexData::build_name_table() {
    std::size_t count = 0;
    for (const IndexSection& section : sections) {
        count += section.entries.size();
    }
    places.clear();
    places.reserve(count);
    for (std::uint32_t s = 0; s < sections.size(); ++s) {
        for (std::uint32_t e = 0; e < sections[s].entries.size(); ++e) {
            places.push_back(EntryPlace{s, e});
        }
    }
    const std::size_t size = std::bit_ceil(places.size() < 16 ? std::size_t{16} : places.size());
    heads.assign(size, 0);
    next.assign(places.size(), 0);
    // From the last entry to the first, each put in front of its chain, so
    // that a chain runs in index order.
    for (std::size_t n = places.size(); n-- > 0;) {
        std::uint32_t& head =
            heads[name_hash(section_of(places[n]).name(entry_at(places[n]))) & (size - 1)];
        next[n] = head;
        head = static_cast<std::uint32_t>(n + 1);
    }
}

std::vector<EntryPlace> IndexData::entries_named(std::string_view name) const {
    std::vector<EntryPlace> found;
    if (heads.empty()) {
        return found;
    }
    for (std::uint32_t n = heads[name_hash(name) & (heads.size() - 1)]; n != 0; n = next[n - 1]) {
        EntryPlace place = places[n - 1];
        if (section_of(place).name(entry_at(place)) == name) {
            found.push_back(place);
        }
    }
    return found;
}

long IndexData::find_section(std::string_view file_name) const {
    const std::string wanted = normalised_file_name(file_name);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        if (normalised_file_name(sections[s].file) == wanted) {
            return static_cast<long>(s);
        }
    }
    return -1;
}

bool IndexData::replace_section(IndexSection section) {
    long first = find_section(section.file);
    if (first < 0) {
        return false;
    }
    const std::string wanted = normalised_file_name(section.file);
    section.file = sections[static_cast<std::size_t>(first)].file;
    sections[static_cast<std::size_t>(first)] = std::move(section);
    std::size_t kept = static_cast<std::size_t>(first) + 1;
    for (std::size_t s = kept; s < sections.size(); ++s) {
        if (normalised_file_name(sections[s].file) == wanted) {
            continue;
        }
        if (kept != s) {
            sections[kept] = std::move(sections[s]);
        }
        ++kept;
    }
    sections.resize(kept);
    build_name_table();
    return true;
}

std::string normalised_file_name(std::string_view name) {
    std::string normal = std::filesystem::path(name).lexically_normal().generic_string();
    // "a/" and "a" name one file; "." is what "./" becomes.
    if (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

void SectionGatherer::write_heading(std::string_view file_name) {
    if (!data.sections.empty() && data.sections.back().file == file_name) {
        return;
    }
    if (!data.sections.empty()) {
        data.sections.back().names.shrink_to_fit();
        data.sections.back().entries.shrink_to_fit();
    }
    data.sections.push_back(IndexSection{std::string(file_name), {}, {}});
}

void SectionGatherer::write_entry(std::string_view function_name, std::int32_t line_number) {
    if (function_name.empty() || data.sections.empty()) {
        return;
    }
    IndexSection& section = data.sections.back();
    section.entries.push_back(IndexedEntry{static_cast<std::uint32_t>(section.names.size()),
                                           static_cast<std::uint32_t>(function_name.size()),
                                           line_number});
    section.names.append(function_name);
}

void SectionGatherer::write_terminator() {}

IndexRead read_index_file(const std::string& path, IndexData& data, bool above) {
    // Judged again as it is opened: what was trusted when it was found may
    // have been swapped since.
    platform::InputFile file;
    if (file.open_index(path, above) != platform::FoundIndex::OPENED) {
        return IndexRead::CANNOT_OPEN;
    }
    ByteReader stream(file);
    SectionReader reader(stream);
    SectionGatherer gatherer(data);
    IndexEntry entry;
    for (;;) {
        SectionReader::Result result = reader.next_entry(entry);
        if (result == SectionReader::END) {
            break;
        }
        if (result == SectionReader::FORMAT_ERROR) {
            return IndexRead::FORMAT_ERROR;
        }
        gatherer.write_heading(entry.file);
        gatherer.write_entry(entry.name, entry.line);
    }
    if (!data.sections.empty()) {
        data.sections.back().names.shrink_to_fit();
        data.sections.back().entries.shrink_to_fit();
    }
    return stream.failed() ? IndexRead::FORMAT_ERROR : IndexRead::READ;
}
