// Any DEFJUMPEDIT value, file name, function name and line number: the split
// of the value must give back exactly the value's parts and the right
// conversion counts, a value without "%s" must leave the command untouched,
// and the command tail must be the template filled in by the rules of the
// formatter, restated plainly below. The file name as the editor gets it must
// have "./" in front exactly when it begins with '-', '+' or '~', and the
// checks of an entry must refuse exactly the names that hold a ':' and the
// function names of other bytes than letters, digits and '_'. The menu
// answer made from the file name is checked against a plain comparison of
// digit texts too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "finder/editor_command.h"
#include "finder/entry_check.h"
#include "finder/menu.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::require;

void check_split(const std::string& value) {
    EditorCommand command;
    command.editor_program = "untouched";
    command.command_template = "untouched";
    bool parsed = parse_editor_command(value, command);
    size_t first = value.find("%s");
    require(parsed == (first != std::string::npos), "accepted exactly with a \"%s\"",
            fuzz::printable(value));
    if (!parsed) {
        require(command.editor_program == "untouched" && command.command_template == "untouched",
                "a refused value leaves the command as it was");
        return;
    }

    size_t start = 0;
    while (start < value.size() && value[start] == ' ') {
        ++start;
    }
    size_t end = start;
    while (end < value.size() && value[end] != ' ') {
        ++end;
    }
    require(command.editor_program == value.substr(start, end - start), "editor_program",
            fuzz::printable(value));
    std::string expected_template = end < value.size() ? value.substr(end + 1) : std::string();
    require(command.command_template == expected_template, "command_template",
            fuzz::printable(value));
}

std::string padded(const std::string& text, size_t width, bool left_align) {
    if (text.size() >= width) {
        return text;
    }
    std::string padding(width - text.size(), ' ');
    return left_align ? text + padding : padding + text;
}

// "%%" is one '%'; '%', an optional '-', a width and 'd' is the line; the
// same with 's' is the file name the first time and the function name the
// second; any other '%' stands for itself. Widths are capped at 1,000,000.
std::string reference_tail(const std::string& form, const std::string& file_text,
                           const std::string& name_text, std::int32_t line) {
    std::string tail;
    int texts = 0;
    for (size_t i = 0; i < form.size();) {
        if (form[i] != '%') {
            tail += form[i++];
            continue;
        }
        if (i + 1 < form.size() && form[i + 1] == '%') {
            tail += '%';
            i += 2;
            continue;
        }
        size_t k = i + 1;
        bool left_align = k < form.size() && form[k] == '-';
        if (left_align) {
            ++k;
        }
        size_t width = 0;
        while (k < form.size() && form[k] >= '0' && form[k] <= '9') {
            width = std::min<size_t>(width * 10 + static_cast<size_t>(form[k] - '0'), 1000000);
            ++k;
        }
        if (k < form.size() && form[k] == 'd') {
            tail += padded(std::to_string(line), width, left_align);
            i = k + 1;
        } else if (k < form.size() && form[k] == 's' && texts < 2) {
            tail += padded(texts == 0 ? file_text : name_text, width, left_align);
            ++texts;
            i = k + 1;
        } else {
            tail += '%';
            ++i;
        }
    }
    return tail;
}

// Blanks, TABs and '+' passed over, one optional '-', decimal digits: the
// entry number when the digits, without their leading zeros, spell a number
// from 1 to count (compared as texts), else 0.
std::size_t reference_choice(const std::string& answer, std::size_t count) {
    size_t i = 0;
    while (i < answer.size() && (answer[i] == ' ' || answer[i] == '\t' || answer[i] == '+')) {
        ++i;
    }
    bool negative = i < answer.size() && answer[i] == '-';
    if (negative) {
        ++i;
    }
    size_t end = i;
    while (end < answer.size() && answer[end] >= '0' && answer[end] <= '9') {
        ++end;
    }
    std::string digits = answer.substr(i, end - i);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    std::string limit = std::to_string(count);
    bool within =
        digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
    if (negative || digits.empty() || !within) {
        return 0;
    }
    return std::stoull(digits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The environment hands over C strings.
    std::string value = input.ConsumeRandomLengthString(300);
    value = value.substr(0, value.find('\0'));
    std::string file = input.ConsumeRandomLengthString(300);
    std::string name = input.ConsumeRandomLengthString(300);
    std::int32_t line = input.ConsumeIntegral<std::int32_t>();
    std::string form = input.ConsumeRemainingBytesAsString();

    check_split(value);
    // Templates both from a split value and as any bytes.
    EditorCommand command;
    if (parse_editor_command(value, command)) {
        std::string tail = fill_template(command.command_template, file, name, line);
        require(tail == reference_tail(command.command_template, file, name, line),
                "command tail of the value's template", fuzz::printable(value));
    }
    require(fill_template(form, file, name, line) == reference_tail(form, file, name, line),
            "command tail", fuzz::printable(form));

    // The name the editor gets, and the checks before it is opened, with a
    // file system in which the names of even length are regular files.
    std::string argument = editor_file_name(file);
    bool guarded = !file.empty() && (file[0] == '-' || file[0] == '+' || file[0] == '~');
    require(argument == (guarded ? "./" + file : file), "the file name the editor gets",
            fuzz::printable(file));
    EntryCheck check =
        check_entry(argument, name, [](const std::string& n) { return n.size() % 2 == 0; });
    bool identifier = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
    EntryVerdict verdict = !identifier                               ? EntryVerdict::NOT_A_NAME
                           : argument.find(':') != std::string::npos ? EntryVerdict::NOT_LOCAL
                           : argument.size() % 2 != 0                ? EntryVerdict::NO_SUCH_FILE
                                                                     : EntryVerdict::OPEN;
    require(check.verdict == verdict, "the verdict on an entry",
            fuzz::printable(argument) + " " + fuzz::printable(name));
    require(check.message.empty() == (verdict == EntryVerdict::OPEN), "a message with a refusal");

    std::string answer = file.substr(0, file.find('\0'));
    // A menu of as many entries as the line number says, and a small one.
    for (std::size_t count : {std::size_t{static_cast<std::uint32_t>(line)},
                              std::size_t{static_cast<std::uint32_t>(line) % 100}}) {
        require(parse_choice(answer.c_str(), count) == reference_choice(answer, count),
                "menu choice", fuzz::printable(answer) + " of " + std::to_string(count));
    }
    return 0;
}
