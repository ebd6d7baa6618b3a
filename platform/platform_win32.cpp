// Windows implementation of the operating-system layer (console programs,
// ANSI code page throughout: the command line, the directory search and the
// file names that fopen takes all use it).
#include "platform/platform_win32.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "platform/platform.h"

namespace platform {

namespace win32 {

namespace {

bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string command_tail_of(std::string_view command_line) {
    size_t position = 0;
    while (position < command_line.size() && is_blank_or_tab(command_line[position])) {
        ++position;
    }
    if (position < command_line.size() && command_line[position] == '"') {
        size_t close = command_line.find('"', position + 1);
        position = close == std::string_view::npos ? command_line.size() : close + 1;
    } else {
        while (position < command_line.size() && !is_blank_or_tab(command_line[position])) {
            ++position;
        }
    }
    return std::string(command_line.substr(position));
}

std::string command_line_for(std::string_view program, std::string_view command_tail) {
    std::string line;
    bool quoted = program.find_first_of(" \t") != std::string_view::npos;
    if (quoted) {
        line += '"';
    }
    line += program;
    if (quoted) {
        line += '"';
    }
    line += ' ';
    line += command_tail;
    return line;
}

bool find_in_environment_block(const char* block, std::string_view name, std::string& value) {
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        std::string_view text(entry);
        size_t equals = text.find('=');
        if (equals != std::string_view::npos && text.substr(0, equals) == name) {
            value = std::string(text.substr(equals + 1));
            return true;
        }
    }
    return false;
}

std::vector<std::string> words_of(std::string_view command_tail) {
    std::vector<std::string> words;
    size_t position = 0;
    for (;;) {
        size_t start = command_tail.find_first_not_of(" \t", position);
        if (start == std::string_view::npos) {
            return words;
        }
        size_t end = command_tail.find_first_of(" \t", start);
        if (end == std::string_view::npos) {
            end = command_tail.size();
        }
        words.emplace_back(command_tail.substr(start, end - start));
        position = end;
    }
}

}  // namespace win32

void console_init() {
    // Binary mode: the programs write their own CR LF pairs, which text mode
    // would turn into CR CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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

bool console_is_utf8() {
    static const bool utf8 = GetConsoleOutputCP() == CP_UTF8;
    return utf8;
}

void ignore_broken_pipe() {
    // Windows has no signal for a reader that has gone away: the write fails.
}

std::string read_command_tail(int, char**) {
    const char* line = GetCommandLineA();
    return win32::command_tail_of(line != nullptr ? line : "");
}

std::vector<std::string> command_words(int, char**) {
    const char* line = GetCommandLineA();
    return win32::words_of(win32::command_tail_of(line != nullptr ? line : ""));
}

bool lowercase_file_names() {
    return true;
}

bool is_wildcard_word(std::string_view word) {
    return word.find_first_of("*?") != std::string_view::npos;
}

std::string directory_prefix(std::string_view word) {
    size_t separator = word.find_last_of("\\/");
    if (separator != std::string_view::npos) {
        return std::string(word.substr(0, separator + 1));
    }
    if (word.size() >= 2 && word[1] == ':') {
        return std::string(word.substr(0, 2));
    }
    return std::string();
}

namespace {

// Whether the directory part of a wildcard word ends in the component "**":
// "**" and a separator at its end, with a separator, a drive's ':' or
// nothing in front.
bool names_a_tree(std::string_view directory_part) {
    const std::size_t size = directory_part.size();
    if (size < 3 || directory_part.substr(size - 3, 2) != "**") {
        return false;
    }
    if (size == 3) {
        return true;
    }
    char before = directory_part[size - 4];
    return before == '\\' || before == '/' || before == ':';
}

}  // namespace

// One directory of a search: its path as the names found in it show it, the
// search of its own names, and for a tree search its subdirectories in the
// order the system gave them, entered one by one once its names are done.
struct SearchLevel {
    explicit SearchLevel(std::string path) : path(std::move(path)) {}

    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA data = {};
    bool first = true;  // the search of the names is still to begin
    std::vector<std::string> subdirectories;
    std::size_t entered = 0;
};

struct FileSearch::State {
    std::string name_pattern;
    bool tree = false;
    char separator = '\\';
    std::vector<SearchLevel> levels;  // from the search's top directory down

    void close(SearchLevel& level) {
        if (level.handle != INVALID_HANDLE_VALUE) {
            FindClose(level.handle);
            level.handle = INVALID_HANDLE_VALUE;
        }
    }

    void close_all() {
        for (SearchLevel& level : levels) {
            close(level);
        }
        levels.clear();
    }

    // Lists the directories of level that a tree search enters: not "." and
    // "..", nor any other whose name begins with '.', nor links. False when
    // the directory exists but cannot be read.
    bool collect_subdirectories(SearchLevel& level) {
        WIN32_FIND_DATAA data;
        HANDLE handle = FindFirstFileA((level.path + "*").c_str(), &data);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                data.cFileName[0] != '.') {
                level.subdirectories.emplace_back(data.cFileName);
            }
        } while (FindNextFileA(handle, &data) != 0);
        const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
        FindClose(handle);
        return complete;
    }
};

namespace {

// A directory as a warning names it: without the separator at its end, "."
// for the current one.
std::string directory_shown(const std::string& path) {
    if (path.empty()) {
        return ".";
    }
    bool separator = path.back() == '\\' || path.back() == '/';
    return path.size() > 1 && separator ? path.substr(0, path.size() - 1) : path;
}

}  // namespace

// The Windows search reads one directory at a time on its own thread.
FileSearch::FileSearch(int) : state(new State) {}

FileSearch::~FileSearch() {
    state->close_all();
    delete state;
}

FileSearch::Step FileSearch::find_file(const std::string& pattern, bool first) {
    // Ordinary files only: no directories, hidden or system files.
    constexpr DWORD SKIPPED = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    if (first) {
        state->close_all();
        std::string prefix = directory_prefix(pattern);
        state->name_pattern = pattern.substr(prefix.size());
        state->tree = names_a_tree(prefix);
        if (state->tree) {
            state->separator = prefix.back();
            prefix.resize(prefix.size() - 3);  // the "**" and its separator
        }
        state->levels.emplace_back(prefix);
    }
    while (!state->levels.empty()) {
        SearchLevel& level = state->levels.back();
        bool have_entry = false;
        if (level.first) {
            level.first = false;
            if (state->tree && !state->collect_subdirectories(level)) {
                found_name = directory_shown(level.path);
                state->levels.pop_back();
                return UNREADABLE_DIRECTORY;
            }
            level.handle = FindFirstFileA((level.path + state->name_pattern).c_str(), &level.data);
            have_entry = level.handle != INVALID_HANDLE_VALUE;
        } else if (level.handle != INVALID_HANDLE_VALUE) {
            have_entry = FindNextFileA(level.handle, &level.data) != 0;
        }
        for (; have_entry; have_entry = FindNextFileA(level.handle, &level.data) != 0) {
            if ((level.data.dwFileAttributes & SKIPPED) == 0) {
                found_name = level.path + level.data.cFileName;
                return found_name.size() >= MAX_PATH ? NAME_TOO_LONG : FOUND;
            }
        }
        state->close(level);
        if (level.entered < level.subdirectories.size()) {
            std::string below =
                level.path + level.subdirectories[level.entered++] + state->separator;
            if (below.size() > MAX_PATH) {
                found_name = directory_shown(below);
                return NAME_TOO_LONG;
            }
            state->levels.emplace_back(below);
            continue;
        }
        state->levels.pop_back();
    }
    return END;
}

InputFile::~InputFile() {
    close();
}

void InputFile::close() {
    if (descriptor >= 0) {
        _close(descriptor);
        descriptor = -1;
    }
}

bool InputFile::open(const char* name) {
    // Shared for reading, writing and deletion, so that a file being read
    // can still be replaced (MoveFileEx) or removed by another program.
    HANDLE handle =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return false;
    }
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return false;
    }
    struct _stat64 info;
    if (_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(descriptor);
        descriptor = -1;
        return false;
    }
    return true;
}

long InputFile::read(unsigned char* buffer, std::size_t size) {
    // The pieces asked for are far below what one _read can take.
    return _read(descriptor, buffer, static_cast<unsigned>(size));
}

namespace {

bool entry_is_ours(const std::string& name);

}  // namespace

FoundIndex InputFile::open_index(const std::string& name, bool above) {
    if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return FoundIndex::NONE;
    }
    if (above && !entry_is_ours(name)) {
        return FoundIndex::PASSED_OVER;
    }
    return open(name.c_str()) ? FoundIndex::OPENED : FoundIndex::UNREADABLE;
}

namespace {

// A text of the ANSI code page in UTF-16.
std::wstring wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 1) {
        return std::wstring();
    }
    std::wstring result(static_cast<size_t>(length - 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, result.data(), length);
    return result;
}

// The temporary file of the replacement under way, for the console control
// handler, which runs in a thread of its own: its name, and whether it exists
// and is ours to remove, both guarded.
struct Pending {
    Pending() { InitializeCriticalSection(&guard); }
    CRITICAL_SECTION guard;
    std::wstring name;
    bool exists = false;
};

Pending& pending() {
    static Pending state;
    return state;
}

class PendingHeld {
  public:
    PendingHeld() { EnterCriticalSection(&pending().guard); }
    ~PendingHeld() { LeaveCriticalSection(&pending().guard); }
    PendingHeld(const PendingHeld&) = delete;
    PendingHeld& operator=(const PendingHeld&) = delete;
};

// Ctrl-C, Ctrl-Break, closing the console window, logging off: the temporary
// file goes first (it was opened shared for deletion, so it can be removed
// while it is still open); then the next handler, at last the system's own,
// ends the program.
BOOL WINAPI remove_pending(DWORD) {
    PendingHeld held;
    if (pending().exists) {
        DeleteFileW(pending().name.c_str());
        pending().exists = false;
    }
    return FALSE;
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

bool is_regular_file(const std::string& name) {
    DWORD attributes = GetFileAttributesW(wide(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool file_is_missing(const char* name) {
    if (GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

FileStamp file_stamp(const std::string& name) {
    FileStamp stamp;
    HANDLE file =
        CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return stamp;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
        stamp.found = true;
        stamp.device = info.dwVolumeSerialNumber;
        stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // 100-nanosecond units.
        stamp.modified_ns = static_cast<std::int64_t>(
            ((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
             info.ftLastWriteTime.dwLowDateTime) *
            100);
    }
    CloseHandle(file);
    return stamp;
}

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::open(const char* target, Start start, void (*waiting)()) {
    target_name = target;
    std::wstring wide_target = wide(target_name);
    // The lock: a hidden lock file that only one program can have open,
    // removed by the system when it is closed, however the program ends. A
    // second run waits while it is held, and while it is being removed.
    std::wstring lock_name = L"." + wide_target + L".lock";
    HANDLE lock_file = INVALID_HANDLE_VALUE;
    for (int refusals = 0;;) {
        lock_file =
            CreateFileW(lock_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (lock_file != INVALID_HANDLE_VALUE) {
            break;
        }
        DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION ||
            (error == ERROR_ACCESS_DENIED && ++refusals < 100)) {
            if (error == ERROR_SHARING_VIOLATION && waiting != nullptr) {
                waiting();
                waiting = nullptr;  // told once
            }
            Sleep(50);
            continue;
        }
        return false;
    }
    lock = reinterpret_cast<std::intptr_t>(lock_file);

    DWORD attributes = GetFileAttributesW(wide_target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        release_lock();
        return false;
    }
    if (start == Start::COPY && !file_is_missing(target) && !old.open(target)) {
        release_lock();
        return false;
    }
    static bool handler_installed = SetConsoleCtrlHandler(remove_pending, TRUE) != 0;
    (void)handler_installed;

    // Hidden while it is written, so that no wildcard of the builder matches it.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        std::string name = "." + target_name + "." + random_suffix();
        std::wstring wide_name = wide(name);
        PendingHeld held;
        file = CreateFileW(wide_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            pending().name = wide_name;
            pending().exists = true;
            temporary_name = name;
        } else if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        release_lock();
        return false;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        discard();
        return false;
    }
    temporary = _fdopen(descriptor, "wb");
    if (temporary == nullptr) {
        _close(descriptor);
        discard();
        return false;
    }
    return true;
}

bool FileReplacement::commit() {
    // The old target is let go first: Windows keeps a file that is open from
    // being replaced.
    old.close();
    bool written = std::fflush(temporary) == 0 && std::ferror(temporary) == 0;
    written = std::fclose(temporary) == 0 && written;
    temporary = nullptr;
    if (written) {
        std::wstring wide_name = wide(temporary_name);
        PendingHeld held;
        // The new index is an ordinary file: hidden only while it was written.
        DWORD attributes = GetFileAttributesW(wide_name.c_str());
        DWORD shown = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
        bool replaced =
            pending().exists && attributes != INVALID_FILE_ATTRIBUTES &&
            SetFileAttributesW(wide_name.c_str(), shown != 0 ? shown : FILE_ATTRIBUTE_NORMAL) &&
            MoveFileExW(wide_name.c_str(), wide(target_name).c_str(), MOVEFILE_REPLACE_EXISTING);
        if (replaced) {
            pending().exists = false;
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
        PendingHeld held;
        if (pending().exists) {
            DeleteFileW(pending().name.c_str());
            pending().exists = false;
        }
        temporary_name.clear();
    }
    release_lock();
}

void FileReplacement::release_lock() {
    if (lock != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(lock));
        lock = -1;
    }
}

bool get_environment(const char* name, std::string& value) {
    // GetEnvironmentVariable would ignore the case of the name; the lookup is
    // by the exact name, so the block is searched here.
    char* block = GetEnvironmentStringsA();
    if (block == nullptr) {
        return false;
    }
    bool found = win32::find_in_environment_block(block, name, value);
    FreeEnvironmentStringsA(block);
    return found;
}

namespace {

// The owner of a file, or null where the system cannot tell (a file system
// without owners). The result is freed with LocalFree through descriptor.
PSID owner_of(const std::string& name, PSECURITY_DESCRIPTOR& descriptor) {
    PSID owner = nullptr;
    descriptor = nullptr;
    if (GetNamedSecurityInfoA(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return nullptr;
    }
    return owner;
}

// Whether sid is the user running the program, the administrators' group or
// the system itself (who stand where root stands on POSIX).
bool is_ours(PSID sid) {
    for (WELL_KNOWN_SID_TYPE administrator : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
        if (IsWellKnownSid(sid, administrator)) {
            return true;
        }
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return true;  // nothing to compare with
    }
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    bool ours = true;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
        ours = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid) != 0;
    }
    CloseHandle(token);
    return ours;
}

// Whether the entry belongs to the user, the administrators or the system;
// where the file system keeps no owners, every entry does.
bool entry_is_ours(const std::string& name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = owner_of(name, descriptor);
    bool ours = owner == nullptr || is_ours(owner);
    if (descriptor != nullptr) {
        LocalFree(descriptor);
    }
    return ours;
}

}  // namespace

bool is_top_directory(const std::string& directory) {
    // The full path of the directory and of its parent, both made by the
    // system; at the top (a drive's root, a share) they are the same.
    auto full_path = [](const std::string& path) {
        char buffer[MAX_PATH * 4];
        DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
        return length == 0 || length >= sizeof buffer ? std::string() : std::string(buffer, length);
    };
    const std::string here = directory.empty() ? std::string(".") : directory;
    std::string self = full_path(here);
    std::string parent = full_path(here + "\\..");
    if (self.empty() || parent.empty()) {
        return true;
    }
    while (self.size() > 3 && (self.back() == '\\' || self.back() == '/')) {
        self.pop_back();
    }
    while (parent.size() > 3 && (parent.back() == '\\' || parent.back() == '/')) {
        parent.pop_back();
    }
    return self == parent;
}

bool is_absolute_path(std::string_view name) {
    return (!name.empty() && (name[0] == '\\' || name[0] == '/')) ||
           (name.size() >= 2 && name[1] == ':');
}

std::size_t drive_length(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' ? 2 : 0;
}

std::string_view current_directory_prefix() {
    return ".\\";
}

bool output_is_terminal() {
    return _isatty(_fileno(stdout)) != 0;
}

int online_processors() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

bool scans_on_threads() {
    return false;
}

std::string_view text_line_end() {
    return "\r\n";
}

ConsoleStyle console_style() {
    return ConsoleStyle::WINDOWS;
}

void exec_program(const std::string& program, const std::string& command_tail) {
    // Windows cannot start a program in the place of the running one: start
    // it with this program's environment and standard handles, wait for it,
    // and end with its exit status, so that the caller sees only the editor.
    std::string line = win32::command_line_for(program, command_tail);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    // The program is named exactly: CreateProcess consults no search path
    // and adds no extension to an application name.
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return;
    }
    CloseHandle(process.hThread);
    // A Ctrl-C at the console reaches the editor; the waiting program lets it
    // pass, as a program replaced by the editor would.
    SetConsoleCtrlHandler(nullptr, TRUE);
    DWORD status = 1;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status)) {
        status = 1;
    }
    CloseHandle(process.hProcess);
    std::fflush(nullptr);
    ExitProcess(status);
}

}  // namespace platform
