// The operating-system layer. Everything the two programs need from the system
// beyond standard C++ goes through these functions; each platform has one
// implementation file (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Console. Makes standard input, output and error unbuffered (and binary,
// where the system distinguishes text mode), so that a prompt is on the
// screen before the answer is read and every CR LF is written as it stands.
void console_init();
void write_out(std::string_view text);
void write_err(std::string_view text);

// The raw command tail: the text typed after the program name, which the
// builder splits itself. On POSIX it is rebuilt from argv[1..] joined with
// one blank.
std::string read_command_tail(int argc, char** argv);

// The words of the command line behind the program name, split at blanks
// and TABs with no quoting (the finder's command line). On POSIX the shell
// has split them already; elsewhere the raw command line is split.
std::vector<std::string> command_words(int argc, char** argv);

// The program's own path, or an empty text where the system does not tell.
std::string program_path(int argc, char** argv);

// File names keep their case on a case-sensitive system; where the system
// ignores case, the builder lowercases them as it always has.
bool lowercase_file_names();

// The directory part of a wildcard word, separator included (possibly empty).
std::string directory_prefix(std::string_view word);

// Directory search for ordinary files that match a wildcard pattern, one
// name at a time in the directory's own order. The pattern is a whole word;
// the found names carry no directory part.
class FileSearch {
  public:
    FileSearch();
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Starts the search (first == true) or continues it. Returns true and
    // sets name() when a file was found; false when no further file matches
    // or the search failed.
    bool find_file(const std::string& pattern, bool first);
    const std::string& name() const { return found_name; }

  private:
    struct State;
    State* state;
    std::string found_name;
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
    // not wait for it.
    bool open(const char* name);

    // Reads up to size bytes into buffer: the number read, 0 at the end of the
    // file, -1 after an error. A regular file gives fewer bytes than asked
    // only at its end.
    long read(unsigned char* buffer, std::size_t size);

  private:
    int descriptor = -1;
};

// What an entry of the file system is to the finder looking for its index:
// there is none of that name (not even a link that leads nowhere); it
// belongs to the user running the program or to the system's administrator
// (root), and so does the file it leads to if it is a link; or it belongs to
// someone else. Where the system keeps no owners, every entry is OURS.
enum class EntryOwner { NONE, OURS, FOREIGN };
EntryOwner entry_owner(const std::string& name);

// True when directory (a path; "" is the current directory) has no parent
// above it: the top of its tree, or a directory that cannot be looked at.
bool is_top_directory(const std::string& directory);

// True when name names its file from the top of the tree rather than from
// the current directory (on POSIX: it begins with '/').
bool is_absolute_path(std::string_view name);

// True when standard output is a terminal.
bool output_is_terminal();

// The line end of lines meant for other programs to read (a list of
// matches): LF on POSIX, CR LF on Windows.
std::string_view text_line_end();

// The value of an environment variable looked up by its exact name; false
// when the variable is not set.
bool get_environment(const char* name, std::string& value);

// Whether the finder puts "./" in front of every text from the index that
// the editor could take for an option, a command or an address: a file name
// beginning with '-' or '+', a relative file name holding "://", a function
// name beginning with '-' or '+' (POSIX). Otherwise only the file name's '-'
// and '+' are guarded (Windows, where the editor's command line is its own).
bool guard_all_editor_arguments();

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
