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

// The command tail for one function: command_template with "%%" made one
// '%', each "%d" the line number, the first "%s" the file name and the second
// the function name. "%s" and "%d" take an optional '-' (align left) and a
// width, which pads with blanks and never cuts. A third or later "%s" and
// every other '%' sequence are written as they stand. The file name goes in
// as it is given: the one that check_entry passed (editor_file_name).
std::string fill_template(std::string_view command_template, std::string_view file,
                          std::string_view name, std::int32_t line);

// How a launch that returned ended: the entry was refused by check_entry, or
// the editor could not be started. Either way the message has been written.
enum class Launch { REFUSED, EXEC_FAILED };

// Checks the entry (check_entry, on its file name as the editor gets it) and
// fills the template for it and starts the editor in the finder's place.
// Returns only when the entry was refused or the editor could not be
// started, after the message.
Launch launch_editor(const EditorCommand& command, const std::string& name, const std::string& file,
                     std::int32_t line);
