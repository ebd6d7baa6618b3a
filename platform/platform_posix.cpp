// POSIX implementation of the operating-system layer.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/name_pattern.h"
#include "platform/platform.h"

namespace platform {

namespace {

// Opens /dev/null on each standard descriptor that is closed. The lower ones
// are open by then, so open() gives exactly the descriptor that is missing.
void open_closed_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        if (::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) != descriptor) {
            std::_Exit(1);
        }
    }
}

}  // namespace

void console_init() {
    open_closed_standard_descriptors();
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void write_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void write_err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void ignore_broken_pipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::string read_command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            tail += ' ';
        }
        tail += argv[i];
    }
    return tail;
}

std::vector<std::string> command_words(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool lowercase_file_names() {
    return false;
}

std::string directory_prefix(std::string_view word) {
    size_t slash = word.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string();
    }
    return std::string(word.substr(0, slash + 1));
}

bool is_wildcard_word(std::string_view word) {
    return holds_name_wildcard(word);
}

namespace {

// Whether the directory part of a wildcard word ends in the component "**":
// the word then searches that directory and every one below it.
bool names_a_tree(std::string_view directory_part) {
    return directory_part == "**/" || directory_part.ends_with("/**/");
}

// Whether the entry of the directory at path is a directory to enter: not a
// link to one.
bool is_real_directory(const std::string& path, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat info;
    return lstat((path + entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the entry of a directory, found at path, is a regular file or a
// link to one. The type that the listing gives is trusted, which spares a
// system call per name; a link, or an entry of a file system that gives no
// type (DT_UNKNOWN), is looked at. The file is checked once more when it is
// opened for its scan.
bool lists_a_regular_file(const std::string& path, const dirent& entry) {
    if (entry.d_type == DT_REG) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One directory of a search, read whole: the names of the files in it that
// the search gives, in the directory's order (each with the directory's path
// in front), and for a tree search its subdirectories, each a listing of its
// own, in the directory's order too.
struct Listing {
    explicit Listing(std::string path) : path(std::move(path)) {}

    std::string path;    // "" for the current directory, else ending in '/'
    bool taken = false;  // a thread reads it, or has read it
    bool read = false;   // its names and subdirectories are in place
    std::vector<std::string> names;
    std::vector<std::unique_ptr<Listing>> subdirectories;
};

// Reads the directory of listing; one that cannot be read gives nothing (it
// is passed over).
void read_listing(Listing& listing, const std::string& name_pattern, bool tree) {
    DIR* directory = opendir(listing.path.empty() ? "." : listing.path.c_str());
    if (directory == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        if (tree && is_real_directory(listing.path, *entry)) {
            listing.subdirectories.push_back(
                std::make_unique<Listing>(listing.path + entry->d_name + "/"));
            continue;
        }
        if (!name_matches(name_pattern.c_str(), entry->d_name)) {
            continue;
        }
        std::string path = listing.path + entry->d_name;
        if (lists_a_regular_file(path, *entry)) {
            listing.names.push_back(std::move(path));
        }
    }
    closedir(directory);
}

}  // namespace

// The search goes down the tree one listing at a time, each read when the
// search comes to it: the names of the directory, then its subdirectories one
// by one. With helper threads, a tree search's listings are read ahead of it,
// each as soon as its parent has been read, the next one the search will
// want first; the search reads a listing itself when no helper has taken it.
// Either way the names come in the same order.
struct FileSearch::State {
    explicit State(int threads) : threads(threads) {}

    // Where the search is in one listing: at its next name, then at its next
    // subdirectory.
    struct Place {
        Listing* listing;
        bool read = false;  // the listing is known to be read
        std::size_t name = 0;
        std::size_t subdirectory = 0;
    };

    const int threads;
    std::string name_pattern;
    bool tree = false;
    std::unique_ptr<Listing> top;
    std::vector<Place> places;  // from the top listing down

    std::mutex mutex;
    std::condition_variable unread_added;  // or the search stops
    std::condition_variable listing_read;
    std::vector<Listing*> unread;  // not taken yet, the next one to read last
    bool stopping = false;
    std::vector<std::thread> helpers;

    void start(const std::string& path) {
        stop();
        top = std::make_unique<Listing>(path);
        places.assign(1, Place{top.get()});
        stopping = false;
        unread.assign(1, top.get());
        if (!tree) {
            return;
        }
        try {
            for (int i = 1; i < threads; ++i) {
                helpers.emplace_back(&State::help, this);
            }
        } catch (const std::system_error&) {
            // Fewer helpers, or none: the search reads what they do not.
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        unread_added.notify_all();
        for (std::thread& helper : helpers) {
            helper.join();
        }
        helpers.clear();
    }

    // Marks listing read and its subdirectories as to be read, the first one
    // next; called with the mutex held.
    void add_subdirectories(Listing& listing) {
        listing.read = true;
        for (auto below = listing.subdirectories.rbegin(); below != listing.subdirectories.rend();
             ++below) {
            unread.push_back(below->get());
        }
    }

    void help() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            unread_added.wait(lock, [this] { return stopping || !unread.empty(); });
            if (stopping) {
                return;
            }
            Listing* listing = unread.back();
            unread.pop_back();
            listing->taken = true;
            lock.unlock();
            read_listing(*listing, name_pattern, tree);
            lock.lock();
            add_subdirectories(*listing);
            listing_read.notify_all();
            if (!listing->subdirectories.empty()) {
                unread_added.notify_all();
            }
        }
    }

    // Waits until listing is read, reading it here when no helper has
    // taken it.
    void wait_until_read(Listing& listing) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!listing.taken) {
            // Taken here: out of the helpers' reach (it is the one they
            // would read next, or close to it).
            listing.taken = true;
            auto found = std::find(unread.rbegin(), unread.rend(), &listing);
            if (found != unread.rend()) {
                unread.erase(std::next(found).base());
            }
            lock.unlock();
            read_listing(listing, name_pattern, tree);
            lock.lock();
            add_subdirectories(listing);
            if (!listing.subdirectories.empty()) {
                unread_added.notify_all();
            }
            return;
        }
        listing_read.wait(lock, [&listing] { return listing.read; });
    }

    // The next name of the search; false at its end.
    bool next(std::string& name) {
        while (!places.empty()) {
            Place& place = places.back();
            Listing& listing = *place.listing;
            if (!place.read) {
                wait_until_read(listing);
                place.read = true;
            }
            if (place.name < listing.names.size()) {
                name = std::move(listing.names[place.name++]);
                return true;
            }
            listing.names = std::vector<std::string>();
            if (place.subdirectory < listing.subdirectories.size()) {
                places.push_back(Place{listing.subdirectories[place.subdirectory++].get()});
                continue;
            }
            // Everything below the listing has been given: it goes.
            places.pop_back();
            if (!places.empty()) {
                Place& above = places.back();
                above.listing->subdirectories[above.subdirectory - 1].reset();
            }
        }
        stop();
        return false;
    }
};

FileSearch::FileSearch(int threads) : state(new State(std::max(threads, 1))) {}

FileSearch::~FileSearch() {
    state->stop();
    delete state;
}

bool FileSearch::find_file(const std::string& pattern, bool first) {
    if (first) {
        std::string prefix = directory_prefix(pattern);
        state->name_pattern = pattern.substr(prefix.size());
        state->tree = names_a_tree(prefix);
        if (state->tree) {
            prefix.resize(prefix.size() - 3);  // the "**/"
        }
        state->start(prefix);
    }
    return state->next(found_name);
}

InputFile::~InputFile() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

bool InputFile::open(const char* name) {
    // Not blocking keeps a pipe with no writer from holding the open up; it
    // makes no difference to reading a regular file.
    descriptor = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    // The one check of what the file is: the tree search took the listing's
    // word for it, and the name may lead elsewhere by now.
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        descriptor = -1;
        return false;
    }
    return true;
}

long InputFile::read(unsigned char* buffer, std::size_t size) {
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, size);
        if (count >= 0 || errno != EINTR) {
            return static_cast<long>(count);
        }
    }
}

EntryOwner entry_owner(const std::string& name) {
    struct stat entry;
    if (lstat(name.c_str(), &entry) != 0) {
        return EntryOwner::NONE;
    }
    const uid_t user = getuid();
    auto ours = [user](const struct stat& info) { return info.st_uid == user || info.st_uid == 0; };
    if (!ours(entry)) {
        return EntryOwner::FOREIGN;
    }
    struct stat target;
    if (S_ISLNK(entry.st_mode) && stat(name.c_str(), &target) == 0 && !ours(target)) {
        return EntryOwner::FOREIGN;
    }
    return EntryOwner::OURS;
}

bool is_top_directory(const std::string& directory) {
    const std::string here = directory.empty() ? std::string(".") : directory;
    struct stat self;
    struct stat parent;
    if (stat(here.c_str(), &self) != 0 || stat((here + "/..").c_str(), &parent) != 0) {
        return true;
    }
    return self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;
}

bool is_absolute_path(std::string_view name) {
    return !name.empty() && name[0] == '/';
}

bool output_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

int online_processors() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : count > 4096 ? 4096 : static_cast<int>(count);
}

bool scans_on_threads() {
    return true;
}

std::string_view text_line_end() {
    return "\n";
}

ConsoleStyle console_style() {
    return ConsoleStyle::POSIX;
}

bool file_is_missing(const char* name) {
    struct stat info;
    return stat(name, &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

FileStamp file_stamp(const std::string& name) {
    struct stat info;
    FileStamp stamp;
    if (stat(name.c_str(), &info) != 0) {
        return stamp;
    }
    stamp.found = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

namespace {

// The temporary file of the replacement under way, for the signal handler:
// its name, and whether it exists and is ours to remove.
char pending_name[256];
volatile std::sig_atomic_t pending = 0;

constexpr int INTERRUPTIONS[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruption_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : INTERRUPTIONS) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// Keeps the interruptions waiting while the temporary file is created,
// renamed or removed, so that the handler always knows whether it exists.
class InterruptionsHeld {
  public:
    InterruptionsHeld() {
        sigset_t set = interruption_set();
        sigprocmask(SIG_BLOCK, &set, &saved);
    }
    ~InterruptionsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

  private:
    sigset_t saved;
};

extern "C" void remove_pending_and_end(int signal_number) {
    if (pending != 0) {
        unlink(pending_name);
        pending = 0;
    }
    // The default action, taken as soon as the handler returns: the signal
    // is blocked while its handler runs.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// Interruptions remove the temporary file first. One that the program was
// started with ignored (as nohup does) stays ignored. A write beyond the file
// size limit fails (EFBIG) instead of ending the program.
void catch_interruptions() {
    for (int signal_number : INTERRUPTIONS) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = remove_pending_and_end;
        action.sa_mask = interruption_set();
        sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string random_suffix() {
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += LETTERS[source() % (sizeof LETTERS - 1)];
    }
    return suffix;
}

}  // namespace

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::open(const char* target) {
    target_name = target;
    std::string prefix = "." + target_name + ".";
    if (prefix.size() + 7 > sizeof pending_name) {
        return false;
    }
    // The lock is on the directory itself, so that no lock file is left in
    // it; it goes with the descriptor when the program ends, however it ends.
    int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return false;
    }
    lock = directory;
    while (flock(directory, LOCK_EX) != 0) {
        if (errno != EINTR) {
            release_lock();
            return false;
        }
    }
    struct stat info;
    if (lstat(target, &info) == 0 && S_ISDIR(info.st_mode)) {
        release_lock();
        return false;
    }
    bool keep_bits = false;
    mode_t bits = 0666;
    if (stat(target, &info) == 0 && S_ISREG(info.st_mode)) {
        if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
            release_lock();
            return false;
        }
        keep_bits = true;
        bits = info.st_mode & 0777;
    }
    catch_interruptions();

    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        std::string name = prefix + random_suffix();
        InterruptionsHeld held;
        // Created with no more permission than it ends with.
        descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits);
        if (descriptor >= 0) {
            std::memcpy(pending_name, name.c_str(), name.size() + 1);
            pending = 1;
            temporary_name = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        release_lock();
        return false;
    }
    if (keep_bits) {
        // The umask took its part at the creation; the old file's bits are
        // restored whole. A file system without permission bits refuses, and
        // the file keeps what it has.
        fchmod(descriptor, bits);
    }
    temporary = fdopen(descriptor, "wb");
    if (temporary == nullptr) {
        close(descriptor);
        discard();
        return false;
    }
    return true;
}

bool FileReplacement::commit() {
    bool written = std::fflush(temporary) == 0 && std::ferror(temporary) == 0;
    written = std::fclose(temporary) == 0 && written;
    temporary = nullptr;
    if (written) {
        InterruptionsHeld held;
        if (std::rename(temporary_name.c_str(), target_name.c_str()) == 0) {
            pending = 0;
            temporary_name.clear();
            release_lock();
            return true;
        }
    }
    discard();
    return false;
}

void FileReplacement::discard() {
    if (temporary != nullptr) {
        std::fclose(temporary);
        temporary = nullptr;
    }
    if (!temporary_name.empty()) {
        InterruptionsHeld held;
        unlink(temporary_name.c_str());
        pending = 0;
        temporary_name.clear();
    }
    release_lock();
}

void FileReplacement::release_lock() {
    if (lock >= 0) {
        close(static_cast<int>(lock));
        lock = -1;
    }
}

bool get_environment(const char* name, std::string& value) {
    const char* found = std::getenv(name);
    if (found == nullptr) {
        return false;
    }
    value = found;
    return true;
}

bool guard_all_editor_arguments() {
    return true;
}

namespace {

// Whether path names a regular file that this process may execute.
bool is_executable_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The search path: PATH, or the system's default when PATH is not set.
std::string search_path() {
    if (const char* value = std::getenv("PATH")) {
        return value;
    }
    std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
    if (!fallback.empty()) {
        confstr(_CS_PATH, fallback.data(), fallback.size());
        fallback.pop_back();  // the terminating zero byte
    }
    return fallback;
}

// The file that a program name without '/' stands for: the first executable
// regular file of that name in the directories of the search path, in order;
// empty when there is none. An empty element of the path (at its start, at
// its end, or between two ':') names the current directory, as the shell
// takes it; no other element does.
std::string find_in_search_path(const std::string& name) {
    if (name.empty()) {
        return std::string();
    }
    const std::string directories = search_path();
    size_t start = 0;
    for (;;) {
        size_t colon = directories.find(':', start);
        size_t end = colon == std::string::npos ? directories.size() : colon;
        std::string directory = directories.substr(start, end - start);
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        if (is_executable_file(candidate)) {
            return candidate;
        }
        if (colon == std::string::npos) {
            return std::string();
        }
        start = colon + 1;
    }
}

}  // namespace

void exec_program(const std::string& program, const std::string& command_tail) {
    // A name with '/' is a path and runs as named; any other is looked up in
    // the search path, never in the current directory unless the path names
    // it. The file found is started as it is: a script without "#!" is not
    // handed to a shell.
    std::string file = program;
    if (program.find('/') == std::string::npos) {
        file = find_in_search_path(program);
        if (file.empty()) {
            return;
        }
    }
    std::vector<std::string> words;
    size_t position = 0;
    while (position < command_tail.size()) {
        size_t start = command_tail.find_first_not_of(" \t", position);
        if (start == std::string::npos) {
            break;
        }
        size_t end = command_tail.find_first_of(" \t", start);
        if (end == std::string::npos) {
            end = command_tail.size();
        }
        words.push_back(command_tail.substr(start, end - start));
        position = end;
    }
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(program.c_str()));
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    execv(file.c_str(), arguments.data());
}

}  // namespace platform
