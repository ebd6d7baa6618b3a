#include "builder/parallel_scan.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "builder/driver.h"

namespace {

// The ring: how far ahead of the writer a worker may take a file. Far enough
// that a long file at the head of the list keeps the other workers busy: while
// it is scanned, they scan hundreds of the usual ones.
constexpr std::size_t RING_SLOTS = 1024;

// The memory for the gathered sections of files not yet written. A worker
// takes a further file only while they take less than this (the file the
// writer waits for is always taken), and one file's section may grow to a
// share of it: together at most twice this, whatever the files hold.
constexpr std::size_t GATHERED_BYTES = 8 * 1024 * 1024;

// Workers that wait for room are woken when the writer has let go of this
// many more files, or has to wait itself: each wake-up is a system call of
// the writer's, too slow to make for every file.
constexpr std::uint32_t WAKE_EVERY = RING_SLOTS / 4;

}  // namespace

void GatheredSection::write_entry(std::string_view function_name, std::int32_t line_number) {
    if (dropped) {
        return;
    }
    if (size() + function_name.size() + sizeof(Record) > limit) {
        dropped = true;
        names = std::string();
        records = std::vector<Record>();
        return;
    }
    names.append(function_name);
    records.push_back({static_cast<std::uint32_t>(names.size()), line_number});
}

void GatheredSection::write_to(std::string_view file_name, EntrySink& sink) const {
    sink.write_heading(file_name);
    std::size_t name_begin = 0;
    for (const Record& record : records) {
        sink.write_entry(std::string_view(names).substr(name_begin, record.name_end - name_begin),
                         record.line_number);
        name_begin = record.name_end;
    }
    sink.write_terminator();
}

ParallelScan::ParallelScan(const std::vector<Argument>& files, int threads)
    : files(files),
      count(static_cast<std::uint32_t>(files.size())),
      entry_limit(GATHERED_BYTES / static_cast<std::size_t>(std::max(threads, 1))),
      slots(RING_SLOTS) {
    try {
        for (int i = 0; i < std::max(threads, 1); ++i) {
            workers.emplace_back(&ParallelScan::work, this);
        }
    } catch (const std::system_error&) {
        // The system gives no more threads: the scan goes on with those it
        // gave, or on the writer's own.
    } catch (...) {
        stop();
        throw;
    }
}

ParallelScan::~ParallelScan() {
    stop();
}

void ParallelScan::stop() {
    stopping.store(true);
    written.fetch_add(1);
    written.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    workers.clear();
}

const ScannedFile& ParallelScan::next() {
    if (holding) {
        // The file's memory is given back before the file counts as written,
        // so that a worker that waits for room finds it.
        Slot& done = slot_of(written.load());
        gathered.fetch_sub(done.file.section.size());
        done.file.section = GatheredSection();
        if ((written.fetch_add(1) + 1) % WAKE_EVERY == 0) {
            written.notify_all();
        }
        holding = false;
    }
    const std::uint32_t file = written.load();
    Slot& slot = slot_of(file);
    std::uint32_t untaken = file;
    if (taken.compare_exchange_strong(untaken, file + 1)) {
        // No worker has got this far: the writer scans the file itself.
        scan(file);
    } else if (slot.scanned.load() != file + 1) {
        // The worker that took the file may wait for room.
        written.notify_all();
        for (std::uint32_t seen = slot.scanned.load(); seen != file + 1;
             seen = slot.scanned.load()) {
            slot.scanned.wait(seen);
        }
    }
    holding = true;
    return slot.file;
}

void ParallelScan::work() {
    for (;;) {
        const std::uint32_t file = taken.fetch_add(1);
        if (file >= count || !wait_for_room(file)) {
            return;
        }
        scan(file);
        Slot& slot = slot_of(file);
        slot.scanned.store(file + 1);
        slot.scanned.notify_one();
    }
}

// Waits until file may be scanned: its slot is free (the writer is done with
// the file a ring in front of it), and the sections not yet written leave
// room, unless it is the file the writer waits for, which always may. False
// when the scan stops.
bool ParallelScan::wait_for_room(std::uint32_t file) {
    for (std::uint32_t done = written.load(); !stopping.load(); done = written.load()) {
        if (file < done + slots.size() && (file == done || gathered.load() < GATHERED_BYTES)) {
            return true;
        }
        written.wait(done);
    }
    return false;
}

void ParallelScan::scan(std::uint32_t file) {
    // The slot is this thread's alone until it is marked scanned.
    ScannedFile& scanned = slot_of(file).file;
    scanned.section = GatheredSection(entry_limit);
    scanned.lost = LostText{};
    try {
        if (process_file(files[file].text, scanned.section, scanned.lost) != 0) {
            scanned.outcome = ScannedFile::Outcome::CANNOT_PROCESS;
        } else if (scanned.section.too_long()) {
            scanned.outcome = ScannedFile::Outcome::TOO_MANY_ENTRIES;
        } else {
            scanned.outcome = ScannedFile::Outcome::SCANNED;
        }
    } catch (const std::bad_alloc&) {
        scanned.outcome = ScannedFile::Outcome::OUT_OF_MEMORY;
    }
    if (scanned.outcome != ScannedFile::Outcome::SCANNED) {
        scanned.section = GatheredSection();
    }
    gathered.fetch_add(scanned.section.size());
}
