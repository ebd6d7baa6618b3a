// Helpers shared by the fuzz targets: a check that stops the run with a
// message (libFuzzer then saves the input), and an in-memory output stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "check failed: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %s\n", detail.c_str());
    }
    std::abort();
}

inline void require(bool condition, const char* what, const std::string& detail = std::string()) {
    if (!condition) {
        fail(what, detail);
    }
}

// The same with a detail that is only made when the check fails, for checks
// made once per code or per entry, where making the message every time would
// cost more than the check.
template <class MakeDetail>
requires std::is_invocable_r_v<std::string, MakeDetail>
inline void require(bool condition, const char* what, MakeDetail make_detail) {
    if (!condition) {
        fail(what, make_detail());
    }
}

// A stdio stream whose bytes end up in a string, for units that write on a
// FILE*. bytes() closes the stream and returns what was written.
class MemoryOutput {
  public:
    MemoryOutput() {
        stream = open_memstream(&buffer, &length);
        require(stream != nullptr, "open_memstream");
    }
    ~MemoryOutput() {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        std::free(buffer);
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    std::FILE* file() { return stream; }

    std::string bytes() {
        if (stream != nullptr) {
            std::fclose(stream);
            stream = nullptr;
        }
        return std::string(buffer, length);
    }

  private:
    std::FILE* stream = nullptr;
    char* buffer = nullptr;
    size_t length = 0;
};

// The bytes shown in a message: printable ASCII as it stands, others escaped.
inline std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace fuzz
