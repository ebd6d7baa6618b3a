// Helpers shared by the unit tests.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Runs write on a temporary file and returns every byte it wrote.
inline std::string bytes_written(const std::function<void(std::FILE*)>& write) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return "<tmpfile failed>";
    }
    write(file);
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, count);
    }
    std::fclose(file);
    return bytes;
}
