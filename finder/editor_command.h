// The editor command of defjump: the value of DEFJUMPEDIT split into the
// program to start and the command template, and the template filled in for
// one function to give the editor's command tail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct EditorCommand {
    // The program token: the name or path of the editor (on POSIX a name
    // without '/' is looked up in PATH; elsewhere it is started as it
    // stands, with no search path and no extension added).
    std::string editor_program;
    // Everything behind the blank that ends the program token; may be empty.
    std::string command_template;
};

// Splits value into command. Returns false, and leaves command as it was,
// when value holds no "%s" anywhere (the program token included).
bool parse_editor_command(std::string_view value, EditorCommand& command);

// The texts from the index that get "./" in front in the command tail, so
// that an index from elsewhere cannot pass the editor an option, a command
// or an address to fetch.
enum class ArgumentGuards {
    // A file name that begins with '-' or '+'.
    FILE_OPTIONS,
    // That, a relative file name (one not beginning with '/') that holds
    // "://", and a function name that begins with '-' or '+'.
    ALL,
};

// The guards of this platform: ALL on POSIX, FILE_OPTIONS on Windows, where
// the editor's command line is its own to read.
ArgumentGuards editor_argument_guards();

// A file name from the index as the editor gets it: with "./" in front when
// it begins with '-' or '+', or with ALL when it is a relative name holding
// "://".
std::string editor_file_argument(std::string_view file, ArgumentGuards guards);

// The command tail for one function: command_template with "%%" made one
// '%', each "%d" the line number, the first "%s" the file name and the second
// the function name. "%s" and "%d" take an optional '-' (align left) and a
// width, which pads with blanks and never cuts. A third or later "%s" and
// every other '%' sequence are written as they stand. The file name and the
// function name get "./" in front as guards says (counted in the width).
std::string fill_template(std::string_view command_template, std::string_view file,
                          std::string_view name, std::int32_t line, ArgumentGuards guards);

// Fills the template for one match and starts the editor in the finder's
// place. Returns only when the editor could not be started, with the status
// 1 after the message.
int launch_editor(const EditorCommand& command, const std::string& name, const std::string& file,
                  std::int32_t line);
