// The operating-system layer. Everything the two programs need from the system
// beyond standard C++ goes through these functions; each platform has one
// implementation file (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Console. Makes standard input, output and error unbuffered (and binary,
// where the system distinguishes text mode), so that a prompt is on the
// screen before the answer is read and every CR LF is written as it stands.
// On POSIX it first opens /dev/null on each of descriptors 0, 1 and 2 that is
// closed, so that no file the program opens later takes the place of a
// standard stream (and gets the console texts); when /dev/null cannot be
// opened for one, the program ends at once with status 1.
void console_init();
void write_out(std::string_view text);
void write_err(std::string_view text);

// Whether the console shows text as UTF-8. On POSIX: nl_langinfo(CODESET)
// is "UTF-8" in the locale that setlocale(LC_CTYPE, "") gives (the programs
// themselves go on working on bytes, in the "C" locale); on Windows: the
// console's output code page is 65001. Asked once, by console_init (or by the
// first call, for a program that has not called it).
bool console_is_utf8();

// Writes on a standard stream that has gone away (a pipe whose reader has
// ended) fail instead of ending the program.
void ignore_broken_pipe();

// The raw command tail: the text typed after the program name, which the
// builder splits itself. On POSIX it is rebuilt from argv[1..] joined with
// one blank.
std::string read_command_tail(int argc, char** argv);

// The words of the command line behind the program name, split at blanks
// and TABs with no quoting (the finder's command line). On POSIX the shell
// has split them already; elsewhere the raw command line is split.
std::vector<std::string> command_words(int argc, char** argv);

// File names keep their case on a case-sensitive system; where the system
// ignores case, the builder lowercases them as it always has.
bool lowercase_file_names();

// The directory part of a wildcard word, separator included (possibly empty).
std::string directory_prefix(std::string_view word);

// Whether a word of the builder's command line is a wildcard to expand: it
// holds '*' or '?' (and, on POSIX, a '[' with a ']' after it: a class, as
// platform/name_pattern.h reads it).
bool is_wildcard_word(std::string_view word);

// Directory search for ordinary files that match a wildcard pattern, one
// name at a time in the directory's own order. The pattern is a whole word;
// a found name comes with the word's directory part in front of it. When
// that directory part ends in the component "**" ("**/*.c", "src/**/*.c";
// also "**\\" on Windows), the last component's pattern is searched in the
// directory in front of the "**" and in every one below it: a directory's
// own names first, then its subdirectories one by one, depth first, each in
// the directory's order; the found name then holds the path below too
// ("src/fs/ext4/inode.c"). Directories whose names begin with '.' and links
// to directories are not entered.
//
// What a search must leave out is told on the way instead of being lost
// without a word: in a tree search a directory that exists but cannot be
// opened or read, and in any search a name of PATH_MAX bytes or more
// (MAX_PATH on Windows), of a matching file or of a directory to enter,
// which the system could not open. Such a directory is not entered.
//
// A tree search may read directories ahead of the names it gives on up to
// threads threads (the search's own among them; POSIX), which changes
// nothing in what it gives or tells, nor in its order.
class FileSearch {
  public:
    enum Step {
        FOUND,                 // name() is a matching file
        UNREADABLE_DIRECTORY,  // name() is a directory left out, without a separator at its end
        NAME_TOO_LONG,         // name() is a file or a directory left out
        END,                   // no further file matches, or the search failed
    };

    explicit FileSearch(int threads = 1);
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Starts the search (first == true) or continues it, up to the next file
    // found or name left out.
    Step find_file(const std::string& pattern, bool first);
    const std::string& name() const { return found_name; }

  private:
    struct State;
    State* state;
    std::string found_name;
};

// What the finder's search for its index makes of the entry named like the
// index in one directory.
enum class FoundIndex {
    NONE,         // nothing of that name (not even a link that leads nowhere)
    OPENED,       // opened for reading
    UNREADABLE,   // there is one, but it cannot be read as a regular file
    PASSED_OVER,  // above the current directory: another user may have written or chosen it
};

// A regular file read as raw bytes with the system's own calls, with no
// buffer of the C library in between.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens name for reading; false unless it names a regular file that could
    // be opened. Opening something else (a directory, a device, a pipe) does
    // not wait for it. An open file can still be replaced or removed (on
    // Windows too, where it is shared for deletion).
    bool open(const char* name);

    // Opens name, the index that the finder found in the current directory
    // (above == false; used whoever owns it) or in one above it. On POSIX the
    // file above is opened (a link followed) and judged by its descriptor, so
    // that nothing can be swapped in between: it is passed over when its
    // owner is neither the real user nor root, when others may write it, or
    // when its group may and that group is not the user's effective group. A
    // link must belong to the user or root and still lead to the file opened.
    // On Windows the owner of the file above must be the user, the
    // administrators or the system.
    FoundIndex open_index(const std::string& name, bool above);

    bool is_open() const { return descriptor >= 0; }
    void close();

    // Reads up to size bytes into buffer: the number read, 0 at the end of the
    // file, -1 after an error. Fewer bytes than asked do not mean the end:
    // some file systems (network and user-space ones) give short reads.
    long read(unsigned char* buffer, std::size_t size);

  private:
    friend class FileReplacement;  // which opens the old target by rules of its own

    int descriptor = -1;
};

// True when directory (a path; "" is the current directory) has no parent
// above it: the top of its tree, or a directory that cannot be looked at.
bool is_top_directory(const std::string& directory);

// True when name names its file from the top of the tree rather than from
// the current directory (on POSIX: it begins with '/'; on Windows also with
// '\\' or a drive).
bool is_absolute_path(std::string_view name);

// The length of the drive in front of a name: 2 for "X:" on Windows, else 0
// (always 0 on POSIX).
std::size_t drive_length(std::string_view name);

// The prefix that makes a relative name a path of the current directory:
// "./" on POSIX, ".\\" on Windows.
std::string_view current_directory_prefix();

// True when standard output is a terminal.
bool output_is_terminal();

// The number of processors online, at least 1: how many threads the builder
// scans files on when -j does not say.
int online_processors();

// Whether the builder scans files on several threads at once: true on POSIX.
// The Windows build scans one file at a time; its -j is accepted and has no
// effect.
bool scans_on_threads();

// The line end of every line that the programs write on the console: LF on
// POSIX, CR LF on Windows. (funcs.txt has CR LF everywhere: it is a stored
// format that both builds read.)
std::string_view text_line_end();

// Which console texts the programs write. POSIX: every text ends with a line
// end but the menu's prompt, so that the shell's prompt begins a line of its
// own, and the help and usage texts show a shell example and a line for each
// option of this build. Windows: the texts as the Windows console programs
// have always written them: a message that ends the program, and the help
// text, have no line end behind them, and the example is a Windows path.
enum class ConsoleStyle { POSIX, WINDOWS };
ConsoleStyle console_style();

// True when name names no file: nothing of that name exists, or it is a
// symbolic link that leads nowhere.
bool file_is_missing(const char* name);

// True when name names a regular file (links followed).
bool is_regular_file(const std::string& name);

// What tells one state of a file from another, following links: its device
// and inode (volume and file index on Windows), its size and its
// modification time. A file that cannot be looked at has found false.
struct FileStamp {
    bool found = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::string& name);

// A file in the current directory replaced whole or not at all. The new
// contents go to a temporary file in the same directory, whose name begins
// with '.' (so that no wildcard of the builder matches it), and commit()
// writes it to the disk and renames it over the target; until then the
// target stays exactly as it was. A symbolic link named like the target is
// replaced, never written through. From open() to the end, the directory is
// locked: a second replacement in the same directory, by another process,
// waits for it. When a signal ends the program (on POSIX HUP, INT, QUIT, ILL,
// TRAP, ABRT, BUS, FPE, USR1, SEGV, USR2, ALRM, TERM, STKFLT, XCPU, VTALRM,
// PROF, POLL, PWR, SYS and the real-time signals; a console control event on
// Windows) the temporary file is removed first and the program ends by the
// signal as it would have; a signal that was ignored at start-up stays
// ignored. A write beyond the file size limit fails instead of ending the
// program. One replacement at a time in a program.
class FileReplacement {
  public:
    // The new contents begin empty, or as a copy of the old target: open()
    // then opens it for old_target() to read.
    enum class Start { EMPTY, COPY };

    FileReplacement() = default;
    ~FileReplacement();  // discards the new contents unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Takes the directory's lock, calling waiting() once first when another
    // program holds it, and creates the temporary file. False, with nothing
    // left behind, when the target cannot be replaced: it is itself a
    // directory, it is (through links) a regular file that the user may not
    // write, the directory cannot be locked, or it takes no new file; with
    // COPY also when it exists but is not a regular file that can be read. On
    // POSIX, with COPY a link named like the target is followed only when the
    // link and the file it leads to both belong to the user (root is held to
    // this too); a link of the user's that leads nowhere counts as no target.
    //
    // On POSIX the new file gets the owner, the group and the permission bits
    // of the file read with COPY (the one a link leads to); when none was
    // read, the user's own owner and group and 0666 less the umask. When the
    // group cannot be given, the group's permission bits are cleared; when
    // the owner cannot be, the write bits of the group and of others. On
    // Windows the new file is the user's.
    bool open(const char* target, Start start, void (*waiting)());

    // The old target, open for reading, after open() with COPY; not open
    // when there was none.
    InputFile& old_target() { return old; }

    // The temporary file, open for writing (binary); valid until commit() or
    // discard().
    std::FILE* stream() const { return temporary; }

    // Closes the old target, flushes the stream, has the system write the
    // file to the disk (fsync) and renames it over the target. False when a write failed or the
    // rename did: the temporary file is then removed and the target left as it was.
    bool commit();

    // Closes and removes the temporary file; the target stays as it was.
    void discard();

  private:
    void release_lock();

    std::FILE* temporary = nullptr;
    std::string target_name;
    std::string temporary_name;
    InputFile old;
    std::intptr_t lock = -1;  // the lock's descriptor or handle; -1 when not held
};

// The value of an environment variable looked up by its exact name; false
// when the variable is not set.
bool get_environment(const char* name, std::string& value);

// Starts program in the place of the running one with the words of
// command_tail (split at runs of blanks and TABs) as its arguments. Returns
// only when the program could not be started. On POSIX a program name
// without '/' is looked up in the directories of PATH, in order (the first
// executable regular file of that name; the current directory only where an
// empty element names it; without PATH the system's default path), and
// started with execv, its name as given being its argv[0]; a name with '/'
// runs as named. A file that cannot be started as it is (a script without
// "#!") is not handed to a shell. Elsewhere the program is started exactly as
// named.
void exec_program(const std::string& program, const std::string& command_tail);

}  // namespace platform
