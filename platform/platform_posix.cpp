// POSIX implementation of the operating-system layer.
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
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
    // The locale is asked for now, before any thread runs: setlocale is not
    // safe beside other threads.
    console_is_utf8();
}

void write_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void write_err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

bool console_is_utf8() {
    // The locale is asked for once and given back: every other part of the
    // programs works on bytes, as in the "C" locale.
    static const bool utf8 = [] {
        bool is_utf8 = false;
        if (std::setlocale(LC_CTYPE, "") != nullptr) {
            const char* codeset = nl_langinfo(CODESET);
            is_utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
        }
        std::setlocale(LC_CTYPE, "C");
        return is_utf8;
    }();
    return utf8;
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

// What an entry of a directory is to the search: maybe a directory to enter
// (not a link to one), as far as the directory's listing tells; with
// DT_UNKNOWN the entry itself is looked at.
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

// A name the system cannot open: PATH_MAX bytes or more.
bool is_too_long(const std::string& name) {
    return name.size() >= PATH_MAX;
}

// A directory as a warning names it: without the separator at its end, "."
// for the current one.
std::string directory_shown(const std::string& path) {
    if (path.empty()) {
        return ".";
    }
    return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

// What a directory gives the search, in the directory's order: a matching
// file (FOUND), or a name left out as too long (NAME_TOO_LONG); with the
// directory's path in front.
struct Given {
    FileSearch::Step step;
    std::string name;
};

// One directory of a search, read whole: what it gives the search, whether
// it could not be opened (with the errno of opendir) or not read to its end,
// and for a tree search its subdirectories, each a listing of its own, in
// the directory's order too.
struct Listing {
    explicit Listing(std::string path) : path(std::move(path)) {}

    std::string path;    // "" for the current directory, else ending in '/'
    bool taken = false;  // a thread reads it, or has read it
    bool read = false;   // what it gives and its subdirectories are in place
    int open_error = 0;  // opendir's errno; 0 when it was opened
    bool read_failed = false;
    std::vector<Given> given;
    std::vector<std::unique_ptr<Listing>> subdirectories;
};

// Reads the directory of listing.
void read_listing(Listing& listing, const std::string& name_pattern, bool tree) {
    DIR* directory = opendir(listing.path.empty() ? "." : listing.path.c_str());
    if (directory == nullptr) {
        listing.open_error = errno != 0 ? errno : EIO;
        return;
    }
    for (;;) {
        // readdir tells a failed read from the end only by errno.
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string path = listing.path + entry->d_name;
        const bool matches = name_matches(name_pattern.c_str(), entry->d_name);
        if (is_too_long(path)) {
            // Neither a file nor a directory of this name can be opened:
            // told when it would have been taken or entered.
            if (matches || (tree && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))) {
                listing.given.push_back({FileSearch::NAME_TOO_LONG, std::move(path)});
            }
            continue;
        }
        if (tree && is_real_directory(listing.path, *entry)) {
            listing.subdirectories.push_back(std::make_unique<Listing>(std::move(path) + "/"));
            continue;
        }
        if (matches && lists_a_regular_file(path, *entry)) {
            listing.given.push_back({FileSearch::FOUND, std::move(path)});
        }
    }
    listing.read_failed = errno != 0;
    closedir(directory);
}

}  // namespace

// The search goes down the tree one listing at a time, each read when the
// search comes to it: what the directory gives, then its subdirectories one
// by one. With helper threads, a tree search's listings are read ahead of it,
// each as soon as its parent has been read, the next one the search will
// want first; the search reads a listing itself when no helper has taken it.
// Either way the names and what is left out come in the same order: a
// directory that cannot be opened is told when the search comes to it, one
// whose reading failed after what it gave.
struct FileSearch::State {
    explicit State(int threads) : threads(threads) {}

    // Where the search is in one listing: at what it gives next, then at
    // the failure of its reading, then at its next subdirectory.
    struct Place {
        Listing* listing;
        bool read = false;  // the listing is known to be read
        std::size_t given = 0;
        bool failure_told = false;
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

    // The next step of the search and its name.
    FileSearch::Step next(std::string& name) {
        while (!places.empty()) {
            Place& place = places.back();
            Listing& listing = *place.listing;
            if (!place.read) {
                wait_until_read(listing);
                place.read = true;
                if (listing.open_error != 0) {
                    const int error = listing.open_error;
                    const bool at_top = places.size() == 1;
                    name = directory_shown(listing.path);
                    leave();
                    // One gone since its parent was listed, or a top that is
                    // not there, is passed over without a word; so is every
                    // top of a search of one directory.
                    if (error == ENOENT || error == ENOTDIR || (at_top && !tree)) {
                        continue;
                    }
                    return at_top && error == ENAMETOOLONG ? FileSearch::NAME_TOO_LONG
                                                           : FileSearch::UNREADABLE_DIRECTORY;
                }
            }
            if (place.given < listing.given.size()) {
                Given& given = listing.given[place.given++];
                name = std::move(given.name);
                return given.step;
            }
            listing.given = std::vector<Given>();
            if (listing.read_failed && tree && !place.failure_told) {
                // What was read of it stands; the rest is lost.
                place.failure_told = true;
                name = directory_shown(listing.path);
                return FileSearch::UNREADABLE_DIRECTORY;
            }
            if (place.subdirectory < listing.subdirectories.size()) {
                places.push_back(Place{listing.subdirectories[place.subdirectory++].get()});
                continue;
            }
            leave();
        }
        stop();
        return FileSearch::END;
    }

    // Done with the deepest listing and everything below it: it goes (the
    // top one stays until the search ends).
    void leave() {
        places.pop_back();
        if (!places.empty()) {
            Place& above = places.back();
            above.listing->subdirectories[above.subdirectory - 1].reset();
        }
    }
};

FileSearch::FileSearch(int threads) : state(new State(std::max(threads, 1))) {}

FileSearch::~FileSearch() {
    state->stop();
    delete state;
}

FileSearch::Step FileSearch::find_file(const std::string& pattern, bool first) {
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
    close();
}

void InputFile::close() {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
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
        close();
        return false;
    }
    return true;
}

namespace {

bool owned_by_user_or_root(const struct stat& info) {
    return info.st_uid == getuid() || info.st_uid == 0;
}

// Whether a file found above the current directory can be trusted as an
// index: the user's or root's, and writable by no one else. A group that may
// write it is trusted only when it is the user's effective group.
bool trusted_index(const struct stat& info) {
    if (!owned_by_user_or_root(info) || (info.st_mode & S_IWOTH) != 0) {
        return false;
    }
    return (info.st_mode & S_IWGRP) == 0 || info.st_gid == getegid();
}

// The index found above the current directory, open as file (for a link,
// lstat gave entry): kept when it is trusted and regular, closed otherwise.
FoundIndex judge_index_above(int file, const std::string& name, const struct stat* link) {
    struct stat info;
    struct stat now;
    FoundIndex found = FoundIndex::OPENED;
    if (fstat(file, &info) != 0) {
        found = FoundIndex::UNREADABLE;
    } else if (!trusted_index(info)) {
        found = FoundIndex::PASSED_OVER;
    } else if (link != nullptr && (stat(name.c_str(), &now) != 0 || now.st_dev != info.st_dev ||
                                   now.st_ino != info.st_ino)) {
        found = FoundIndex::PASSED_OVER;  // the link was changed meanwhile
    } else if (!S_ISREG(info.st_mode)) {
        found = FoundIndex::UNREADABLE;
    }
    if (found != FoundIndex::OPENED) {
        close(file);
    }
    return found;
}

}  // namespace

FoundIndex InputFile::open_index(const std::string& name, bool above) {
    if (!above) {
        struct stat entry;
        if (lstat(name.c_str(), &entry) != 0) {
            return errno == ENOENT || errno == ENOTDIR ? FoundIndex::NONE : FoundIndex::UNREADABLE;
        }
        return open(name.c_str()) ? FoundIndex::OPENED : FoundIndex::UNREADABLE;
    }
    // Above, the name is opened as it stands first: what is judged is what
    // was opened, whatever is renamed into its place meanwhile.
    constexpr int FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    int file = ::open(name.c_str(), FLAGS | O_NOFOLLOW);
    FoundIndex found;
    if (file >= 0) {
        found = judge_index_above(file, name, nullptr);
    } else if (errno == ENOENT || errno == ENOTDIR) {
        return FoundIndex::NONE;
    } else if (errno != ELOOP) {
        // There, but not to be opened: ours ends the search, someone else's
        // is passed over.
        struct stat entry;
        if (lstat(name.c_str(), &entry) != 0) {
            return FoundIndex::NONE;
        }
        return owned_by_user_or_root(entry) ? FoundIndex::UNREADABLE : FoundIndex::PASSED_OVER;
    } else {
        // A link: it must be the user's or root's, and lead to a trusted file.
        struct stat link;
        if (lstat(name.c_str(), &link) != 0) {
            return FoundIndex::NONE;
        }
        if (!S_ISLNK(link.st_mode) || !owned_by_user_or_root(link)) {
            return FoundIndex::PASSED_OVER;
        }
        file = ::open(name.c_str(), FLAGS);
        if (file < 0) {
            return FoundIndex::UNREADABLE;  // ours, leading nowhere
        }
        found = judge_index_above(file, name, &link);
    }
    if (found == FoundIndex::OPENED) {
        descriptor = file;
    }
    return found;
}

long InputFile::read(unsigned char* buffer, std::size_t size) {
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, size);
        if (count >= 0 || errno != EINTR) {
            return static_cast<long>(count);
        }
    }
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

std::size_t drive_length(std::string_view) {
    return 0;
}

std::string_view current_directory_prefix() {
    return "./";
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

bool is_regular_file(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
// its name, and whether it exists and is ours to remove. The handler may run
// on any thread of the program (the builder scans on several), so the flag is
// an atomic, which a handler may use as long as it is lock-free.
char pending_name[256];
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals whose default action ends the program (and that can be
// caught): each removes the temporary file first. SIGPIPE and SIGXFSZ are
// ignored instead, so that a write fails and is reported.
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
    SIGXCPU,   SIGVTALRM, SIGPROF,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
    SIGSYS,
};

// Calls f for each signal that ends the program: those above and the
// real-time signals.
template <class F>
void for_each_ending_signal(F f) {
    for (int signal_number : ENDING_SIGNALS) {
        f(signal_number);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        f(signal_number);
    }
}

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&set](int signal_number) { sigaddset(&set, signal_number); });
    return set;
}

// Keeps the signals waiting while the temporary file is created, renamed or
// removed, so that the handler always knows whether it exists.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set = ending_signal_set();
        sigprocmask(SIG_BLOCK, &set, &saved);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved;
};

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void remove_pending_and_end(int signal_number) {
    if (pending != 0) {
        unlink(pending_name);
        pending = 0;
    }
    // The default action, taken as soon as the handler returns: the signal
    // is blocked while its handler runs. A fault (SIGSEGV, SIGBUS, ...) that
    // comes back when the faulting instruction runs again is taken by the
    // default action too.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// Every signal that ends the program removes the temporary file first. One
// that the program was started with ignored (as nohup does) stays ignored.
// A write beyond the file size limit fails (EFBIG) instead of ending the
// program.
void catch_ending_signals() {
    const sigset_t all = ending_signal_set();
    for_each_ending_signal([&all](int signal_number) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = remove_pending_and_end;
        action.sa_mask = all;
        sigaction(signal_number, &action, nullptr);
    });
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

// Takes the lock on the open directory, waiting as long as another program
// holds it; waiting() is called once, before the wait.
bool lock_directory(int directory, void (*waiting)()) {
    if (flock(directory, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        return false;
    }
    if (waiting != nullptr) {
        waiting();
    }
    while (flock(directory, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The owner, group and permission bits the new file is to have.
struct Attributes {
    uid_t owner;
    gid_t group;
    mode_t bits;
};

// The user's own: the new file of a user who read no old one.
Attributes users_own_attributes() {
    mode_t mask = umask(0);
    umask(mask);
    return {geteuid(), getegid(), static_cast<mode_t>(0666 & ~mask)};
}

// Opens the old target for the copy: a regular file that can be read,
// found by a link only when the link and the file both belong to the user.
// Sets file (its descriptor) and attributes from the file opened; true with
// file -1 when there is no old target (nothing of that name, or a link of
// the user's that leads nowhere).
bool open_old_target(const char* target, int& file, Attributes& attributes) {
    file = -1;
    struct stat entry;
    if (lstat(target, &entry) != 0) {
        return errno == ENOENT;
    }
    const uid_t user = geteuid();
    const bool link = S_ISLNK(entry.st_mode);
    if (link && entry.st_uid != user) {
        return false;
    }
    if (link && file_is_missing(target)) {
        return true;
    }
    // Judged by what was opened, so that a link changed meanwhile gains
    // nothing; not blocking, so that a pipe is refused at once.
    int opened = ::open(target, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        return false;
    }
    struct stat info;
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode) || (link && info.st_uid != user)) {
        close(opened);
        return false;
    }
    attributes = {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 0777)};
    file = opened;
    return true;
}

// Gives the open file the attributes, as far as this user may: a group that
// cannot be given loses the group's permission bits, an owner that cannot be
// given the write bits of the group and of others. A file system that keeps
// no owners or bits keeps what it has.
void give_attributes(int descriptor, const Attributes& wanted) {
    if (fchown(descriptor, wanted.owner, wanted.group) != 0) {
        // Perhaps the group alone, to one of the user's groups.
        if (fchown(descriptor, static_cast<uid_t>(-1), wanted.group) != 0) {
            // Nothing could be given.
        }
    }
    mode_t bits = wanted.bits;
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        bits &= 0600;
    } else {
        if (info.st_gid != wanted.group) {
            bits &= ~static_cast<mode_t>(S_IRWXG);
        }
        if (info.st_uid != wanted.owner) {
            bits &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
        }
    }
    fchmod(descriptor, bits);
}

}  // namespace

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::open(const char* target, Start start, void (*waiting)()) {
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
    if (!lock_directory(directory, waiting)) {
        release_lock();
        return false;
    }
    struct stat info;
    if (lstat(target, &info) == 0 && S_ISDIR(info.st_mode)) {
        release_lock();
        return false;
    }
    if (stat(target, &info) == 0 && S_ISREG(info.st_mode) &&
        faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
        release_lock();
        return false;
    }
    Attributes attributes = users_own_attributes();
    if (start == Start::COPY) {
        int old_file = -1;
        if (!open_old_target(target, old_file, attributes)) {
            release_lock();
            return false;
        }
        old.descriptor = old_file;
    }
    catch_ending_signals();

    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        std::string name = prefix + random_suffix();
        SignalsHeld held;
        // Readable by the user alone until it has its owner and group.
        descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    give_attributes(descriptor, attributes);
    temporary = fdopen(descriptor, "wb");
    if (temporary == nullptr) {
        close(descriptor);
        discard();
        return false;
    }
    return true;
}

bool FileReplacement::commit() {
    old.close();
    bool written = std::fflush(temporary) == 0 && std::ferror(temporary) == 0;
    // On the disk before it takes the target's name: after a crash the
    // target is the old index or the whole new one, never an empty file. A
    // file system that cannot sync says so with EINVAL (or has nothing to
    // sync); any other failure is a failed write.
    if (written && fsync(fileno(temporary)) != 0 && errno != EINVAL && errno != ENOTSUP &&
        errno != ENOSYS) {
        written = false;
    }
    written = std::fclose(temporary) == 0 && written;
    temporary = nullptr;
    if (written) {
        SignalsHeld held;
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
        SignalsHeld held;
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
