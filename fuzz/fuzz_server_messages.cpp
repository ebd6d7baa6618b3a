// Any bytes as the language server's input: the message reader takes them
// apart into frames and the server dispatches every body, as its loop does.
// Half of the inputs (first byte even) are one body handed to the dispatch
// directly, so that the JSON reaches it without a header in front. The
// reader must give bodies only of the length their header names and never
// more than its limit; every message the server writes must be JSON with
// "jsonrpc" "2.0", and each answer must carry the id of a message that was
// sent and not yet answered (or null for a message that had none to give).
// No folder is indexed in the background; the seed corpus and the
// dictionary name files under a directory that does not exist, so that the
// run does not depend on the indexes of this machine.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/message_stream.h"
#include "server/server.h"

using fuzz::require;
using nlohmann::json;

namespace {

// Checks every message as the server writes it.
class CheckedWriter : public MessageWriter {
  public:
    CheckedWriter() : MessageWriter(sink) {}
    void write(const std::string& body) override {
        json message = json::parse(body, nullptr, false);
        require(!message.is_discarded(), "the server wrote a message that is no JSON", body);
        require(message.is_object() && message.value("jsonrpc", "") == "2.0",
                "a message without jsonrpc 2.0", body);
        if (message.contains("id")) {
            require(message.contains("result") != message.contains("error"),
                    "an answer with both or neither of result and error", body);
            const json& id = message["id"];
            if (!id.is_null()) {
                require(unanswered[id.dump()]-- > 0, "an answer to no message", body);
            }
        } else {
            require(message.contains("method"), "a notification without a method", body);
        }
    }
    // Takes note of a message's id before the server sees it.
    void sent(const std::string& body) {
        json message = json::parse(body, nullptr, false);
        if (message.is_object() && message.contains("id")) {
            ++unanswered[message["id"].dump()];
        }
    }
    std::map<std::string, int> unanswered;

  private:
    std::ostringstream sink;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ostringstream log_stream;
    Log log(log_stream);
    CheckedWriter writer;
    ServerOptions options;
    options.index_folders = false;
    Server server(writer, log, options);
    if (size > 0 && data[0] % 2 == 0) {
        writer.sent(input.substr(1));
        server.handle(input.substr(1));
        return 0;
    }
    std::stringbuf buffer(size > 0 ? input.substr(1) : input);
    MessageReader reader(buffer);
    std::string body;
    std::string problem;
    std::size_t consumed = 0;
    while (!server.ended()) {
        MessageReader::Result result = reader.next(body, problem);
        if (result != MessageReader::MESSAGE) {
            require(!problem.empty() || result == MessageReader::END,
                    "a broken input without a reason");
            break;
        }
        require(body.size() <= MessageReader::MAX_BODY, "a body beyond the limit");
        consumed += body.size();
        require(consumed <= size, "more body bytes than input");
        writer.sent(body);
        server.handle(body);
    }
    return 0;
}
