// The scan of a list of source files on several threads, for one writer that
// takes the files' sections in the order of the list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "builder/arguments.h"
#include "builder/filter_chain.h"
#include "index/entry_sink.h"

// The entries of one file's section, gathered in memory for the writer, who
// hands them on in the order of the file list. The heading and the end of the
// section are not kept: write_to gives them again from the file's name. Past
// limit bytes (names and records) the entries are dropped and the gathering
// counts as too long, so that a file with a great many definitions cannot
// take unbounded memory: the writer then scans it once more, straight into
// the index.
class GatheredSection final : public EntrySink {
  public:
    explicit GatheredSection(std::size_t limit = 0) : limit(limit) {}

    void write_heading(std::string_view) override {}
    void write_entry(std::string_view function_name, std::int32_t line_number) override;
    void write_terminator() override {}

    bool too_long() const { return dropped; }
    // The memory the entries take.
    std::size_t size() const { return names.size() + records.size() * sizeof(Record); }

    // Writes the section of file_name: its heading, the gathered entries in
    // the order they came, its end.
    void write_to(std::string_view file_name, EntrySink& sink) const;

  private:
    struct Record {
        std::uint32_t name_end;  // in names
        std::int32_t line_number;
    };

    std::size_t limit;
    std::string names;
    std::vector<Record> records;
    bool dropped = false;
};

// What became of one file of the list.
struct ScannedFile {
    enum class Outcome {
        SCANNED,           // the section is in section, lost tells what was lost
        CANNOT_PROCESS,    // the file cannot be opened or reading it failed
        TOO_MANY_ENTRIES,  // the section did not fit: the writer scans the file
        OUT_OF_MEMORY,
    };

    Outcome outcome = Outcome::SCANNED;
    GatheredSection section;
    LostText lost;
};

// The files are scanned by worker threads, each taking the next file of the
// list that no one has taken yet and leaving what it found in a ring of
// slots; the writer takes them one by one, in the order of the list, with
// next(). Scanning ahead of the writer, the workers keep going when one file
// takes long, within two bounds: the ring, and the memory that the gathered
// sections of files not yet written may take (see parallel_scan.cpp). The
// writer scans a file itself when no worker has taken it yet, so the scan
// goes on even when no worker could be started. The counters are atomic and
// the threads wait on them (std::atomic::wait): taking a file, handing it
// over and letting it go cost no system call unless a thread has to wait.
class ParallelScan {
  public:
    // Starts threads workers (at least 1) on files, which must stay as they
    // are while the scan lasts.
    ParallelScan(const std::vector<Argument>& files, int threads);
    // Stops the workers, which end the files they are scanning, and waits
    // for them.
    ~ParallelScan();
    ParallelScan(const ParallelScan&) = delete;
    ParallelScan& operator=(const ParallelScan&) = delete;

    // The next file of the list, once it is scanned; it stays valid until the
    // next call. Not to be called more often than the list has files.
    const ScannedFile& next();

  private:
    void work();
    bool wait_for_room(std::uint32_t file);
    void scan(std::uint32_t file);
    void stop();

    // File k goes to slot k % slots.size(), which tells the writer when the
    // file's scan is in it.
    struct Slot {
        ScannedFile file;
        std::atomic<std::uint32_t> scanned{0};  // 1 + the file whose scan it holds
    };

    Slot& slot_of(std::uint32_t file) { return slots[file % slots.size()]; }

    const std::vector<Argument>& files;
    const std::uint32_t count;      // of files
    const std::size_t entry_limit;  // of one file's gathered section
    std::vector<Slot> slots;

    std::atomic<std::uint32_t> taken{0};    // files taken, by a worker or the writer
    std::atomic<std::uint32_t> written{0};  // files the writer is done with
    std::atomic<std::size_t> gathered{0};   // bytes in the slots of files not written
    std::atomic<bool> stopping{false};
    bool holding = false;  // the writer holds file written (the writer's own)

    std::vector<std::thread> workers;
};
