// An index held in memory: its sections in their order, each with its file
// name and entries, and a table from names to entries. The server keeps one
// for each index file it has read and for each folder it indexed itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/entry_sink.h"

struct IndexedEntry {
    std::uint32_t name_begin;  // in the section's names
    std::uint32_t name_length;
    std::int32_t line;  // -1 when the entry has none
};

struct IndexSection {
    std::string file;   // as the heading names it
    std::string names;  // the entries' names, one after the other
    std::vector<IndexedEntry> entries;

    std::string_view name(const IndexedEntry& entry) const {
        return std::string_view(names).substr(entry.name_begin, entry.name_length);
    }
};

// Where an entry stands: its section and its place in it.
struct EntryPlace {
    std::uint32_t section;
    std::uint32_t entry;
};

class IndexData {
  public:
    // The directory that relative file names are taken from: a physical,
    // absolute path without a '/' at its end ("" for the root).
    std::string directory;
    std::vector<IndexSection> sections;

    std::size_t entry_count() const { return places.size(); }

    // Makes the table of names anew; due after every change of sections.
    void build_name_table();

    // The entries named name, in index order (the table must be built).
    std::vector<EntryPlace> entries_named(std::string_view name) const;

    const IndexSection& section_of(EntryPlace place) const { return sections[place.section]; }
    const IndexedEntry& entry_at(EntryPlace place) const {
        return sections[place.section].entries[place.entry];
    }

    // The section whose file is file_name when both are normalised
    // (normalised_file_name), or -1. With several, the first.
    long find_section(std::string_view file_name) const;

    // Puts section in the place of the first section that names its file,
    // and removes the later ones that name it; false, with nothing changed,
    // when no section names it. The table is built anew.
    bool replace_section(IndexSection section);

  private:
    std::vector<std::uint32_t> heads;  // by hash: the first entry's number + 1
    std::vector<std::uint32_t> next;   // by entry number: the next one's + 1
    std::vector<EntryPlace> places;    // by entry number
};

// A file name as sections are compared by: "." components and repeated '/'
// removed, "D/.." taken away lexically.
std::string normalised_file_name(std::string_view name);

// Gathers the sections that a scan or the index reader hands it. Names that
// are empty (a section without entries has one) are no entries and are left
// out. A heading that names the same file as the one before it continues
// that section.
class SectionGatherer final : public EntrySink {
  public:
    explicit SectionGatherer(IndexData& data) : data(data) {}
    void write_heading(std::string_view file_name) override;
    void write_entry(std::string_view function_name, std::int32_t line_number) override;
    void write_terminator() override;

  private:
    IndexData& data;
};

// Reads the index file at path into data (its sections; the directory and
// the table are the caller's). READ when the whole file was read;
// CANNOT_OPEN when it is no regular file that can be read; FORMAT_ERROR
// when it is not in the index format, or a read failed: the sections before
// that place are kept.
enum class IndexRead { READ, CANNOT_OPEN, FORMAT_ERROR };
IndexRead read_index_file(const std::string& path, IndexData& data, bool above = false);
