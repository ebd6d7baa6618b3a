#include "builder/driver.h"

#include <cstdio>

#include "builder/recognizer.h"
#include "index/index_format.h"
#include "index/text_format.h"
#include "platform/platform.h"

namespace {

constexpr size_t INDEX_BUFFER_SIZE = 64 * 1024;

// The index file's stdio buffer. It is handed to setvbuf, since the C library
// may ignore the size asked for when it is to allocate the buffer itself:
// glibc then takes the file system's block size, and the index is written
// 4 KiB per system call, which takes about three times as long on Linux.
char index_buffer[INDEX_BUFFER_SIZE];

int append_mode = 0;

int print_usage() {
    platform::write_out(
        "usage:   mkxref  [options]  foo.c  [bar.c ...]\r\n"
        "   or:   mkxref  [options]  *.c\r\n"
        "options...\r\n"
        "    -a   append to output file rather than replacing it\r\n");
    return 1;
}

int report_write_failure() {
    platform::write_err("can't write funcs.txt\r\n");
    return 1;
}

// Opens the index file: at its end in append mode (created when missing),
// else created afresh. Null when it cannot be opened or created.
std::FILE* open_index_file() {
    std::FILE* index = nullptr;
    if (append_mode) {
        index = std::fopen(INDEX_FILE_NAME, "r+b");
        if (index != nullptr) {
            std::setvbuf(index, index_buffer, _IOFBF, INDEX_BUFFER_SIZE);
            if (std::fseek(index, 0, SEEK_END) == 0) {
                return index;
            }
            std::fclose(index);
            return nullptr;
        }
    }
    index = std::fopen(INDEX_FILE_NAME, "wb");
    if (index != nullptr) {
        std::setvbuf(index, index_buffer, _IOFBF, INDEX_BUFFER_SIZE);
    }
    return index;
}

void lowercase(std::string& name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace

int scan_options(std::vector<std::string>& arguments, bool& append) {
    size_t write_position = 1;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& entry = arguments[i];
        if (!entry.empty() && entry[0] == '-') {
            for (size_t k = 1; k < entry.size(); ++k) {
                if (entry[k] != 'a') {
                    return -1;
                }
                append = true;
            }
            continue;
        }
        arguments[write_position++] = entry;
    }
    return static_cast<int>(write_position - 1);
}

int run_builder(std::vector<std::string> arguments) {
    bool append = false;
    int n = scan_options(arguments, append);
    if (n <= 0) {
        return print_usage();
    }
    append_mode = append ? 1 : 0;

    std::FILE* index = open_index_file();
    if (index == nullptr) {
        platform::write_err("can't open funcs.txt\r\n");
        return 1;
    }
    platform::write_out(append_mode ? "Appending to funcs.txt...\r\n"
                                    : "Creating funcs.txt...\r\n");

    for (int i = 1; i <= n; ++i) {
        std::string& name = arguments[static_cast<size_t>(i)];
        if (platform::lowercase_file_names()) {
            lowercase(name);
        }
        std::string progress;
        text::append_padded(progress, name, 30, false);
        progress += ": ";
        text::append_number(progress, i, 3, false);
        progress += " of ";
        text::append_number(progress, n, 3, false);
        progress += " files\r\n";
        platform::write_out(progress);

        if (process_file(name.c_str(), index) != 0) {
            std::fclose(index);
            platform::write_err("can't process " + name);
            return 1;
        }
        if (std::ferror(index)) {
            std::fclose(index);
            return report_write_failure();
        }
    }
    if (std::fflush(index) != 0 || std::ferror(index)) {
        std::fclose(index);
        return report_write_failure();
    }
    if (std::fclose(index) != 0) {
        return report_write_failure();
    }
    return 0;
}
