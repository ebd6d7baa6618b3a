// A client session with the language server, timed (bench/lsp.sh runs it):
// the server is started, and the time from its start to the answer to the
// first definition request (initialize, initialized, didOpen, definition) is
// measured, then each of a number of later definition requests, and the
// server's peak resident memory once it has ended. Every definition answer
// must hold a location. POSIX only.
//
//   lsp_session SERVER FOLDER DOCUMENT LINE CHARACTER LATER
//
// prints: first-definition seconds, median later-definition seconds, peak kB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

int to_server = -1;
int from_server = -1;
std::string pending;  // bytes read from the server, not yet taken

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "lsp_session: %s\n", why.c_str());
    std::exit(1);
}

void send(const json& message) {
    std::string body = message.dump();
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t done = 0;
    while (done < frame.size()) {
        ssize_t wrote = write(to_server, frame.data() + done, frame.size() - done);
        if (wrote <= 0) {
            die("the server took no more input");
        }
        done += static_cast<std::size_t>(wrote);
    }
}

bool fill() {
    char buffer[65536];
    ssize_t got = read(from_server, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    return true;
}

json receive() {
    for (;;) {
        std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = std::stoul(pending.substr(16, end - 16));
            while (pending.size() < end + 4 + length) {
                if (!fill()) {
                    die("the server ended inside a message");
                }
            }
            json message = json::parse(pending.substr(end + 4, length));
            pending.erase(0, end + 4 + length);
            return message;
        }
        if (!fill()) {
            die("the server ended");
        }
    }
}

// The answer to the request with id, passing over notifications.
json answer_to(int id) {
    for (;;) {
        json message = receive();
        if (message.contains("id") && message["id"] == id) {
            return message;
        }
    }
}

std::string file_uri(const std::string& path) {
    return "file://" + path;  // the benchmark's paths need no escapes
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        die("usage: lsp_session SERVER FOLDER DOCUMENT LINE CHARACTER LATER");
    }
    const std::string server = argv[1];
    const std::string folder = argv[2];
    const std::string document = argv[3];
    const int line = std::atoi(argv[4]);
    const int character = std::atoi(argv[5]);
    const int later = std::atoi(argv[6]);
    std::ifstream text_file(document, std::ios::binary);
    std::stringstream text;
    text << text_file.rdbuf();

    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
        die("no pipe");
    }
    const Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        close(in_pipe[1]);
        close(out_pipe[0]);
        execl(server.c_str(), server.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    to_server = in_pipe[1];
    from_server = out_pipe[0];

    const json position = {{"textDocument", {{"uri", file_uri(document)}}},
                           {"position", {{"line", line}, {"character", character}}}};
    send({{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "initialize"},
          {"params",
           {{"processId", nullptr},
            {"rootUri", file_uri(folder)},
            {"capabilities", json::object()}}}});
    answer_to(1);
    send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params",
           {{"textDocument",
             {{"uri", file_uri(document)},
              {"languageId", "c"},
              {"version", 1},
              {"text", text.str()}}}}}});
    int id = 2;
    auto definition = [&]() {
        send({{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "textDocument/definition"},
              {"params", position}});
        json answer = answer_to(id++);
        if (!answer.contains("result") || !answer["result"].is_array() ||
            answer["result"].empty()) {
            die("a definition answer without a location: " + answer.dump());
        }
    };
    definition();
    const double first = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> times;
    for (int k = 0; k < later; ++k) {
        Clock::time_point before = Clock::now();
        definition();
        times.push_back(std::chrono::duration<double>(Clock::now() - before).count());
    }
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "shutdown"}});
    answer_to(id);
    send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        die("the server did not end with status 0");
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0.0 : times[times.size() / 2];
    std::printf("%.6f %.6f %ld\n", first, median, usage.ru_maxrss);
    return 0;
}
