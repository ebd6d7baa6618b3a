// The language server as a client meets it: whole sessions through its loop
// on in-memory streams, every answer compared whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "index/index_writer.h"
#include "server/event_loop.h"
#include "server/trust.h"
#include "server/uri.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/server_test_support.h"

using nlohmann::json;

namespace {

// The length counts bytes of the body, not characters, so text beyond ASCII is framed by its UTF-8
// size: "{}" becomes "Content-Length: 2", CR LF twice, then the two bytes. Taking the body as a
// plain string lets a test frame text that is no JSON at all.
std::string frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A bare string literal converts equally well to std::string and to json, so a call with one would
// be ambiguous. Raw bodies are therefore wrapped in std::string(...) by the tests that send them.
std::string frame(const json& message) {
    return frame(message.dump());
}

// Without the last argument the message still carries params, as an empty object rather than as a
// missing member.
json request(int id, const std::string& method, json params = json::object()) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

// The missing id is what makes it a notification: the sessions below expect no answer to one,
// whether it is known, unknown or badly formed.
json notification(const std::string& method, json params = json::object()) {
    return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

// A value of nullptr gives an explicit "result": null, which differs from an answer without the
// member when messages are compared whole.
json result(int id, json value) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", value}};
}

// The id is a json and not an int because the error tests need three kinds: a number, a string
// that is echoed back, and null where no usable id could be taken from the message.
json error(json id, int code, const std::string& message) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// What one run of the server leaves behind. The status starts at -1 and is replaced by what
// run_server returns; the tests expect 0 or 1 there.
struct Outcome {
    int status = -1;
    std::vector<json> messages;
    std::string log;
};

// Splits the server's output into its messages; a frame that is not exactly
// as the writer makes it fails the test.
std::vector<json> messages_of(const std::string& output) {
    std::vector<json> messages;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find("\r\n\r\n", at);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns one. The break below then does the leaving.
        EXPECT_NE(end, std::string::npos);
        EXPECT_EQ(output.substr(at, 16), "Content-Length: ");
        // Without a header end, end is npos and the sums below would wrap round, so the messages
        // split so far are returned; the failed expectation above has already marked the test.
        if (end == std::string::npos) {
            break;
        }
        // "Content-Length: " is 16 characters long. With "Content-Length: 38" at 0, end is 18, the
        // digits are the 2 characters from 16 on, the body starts at 22 and the next frame at 60.
        std::size_t length = std::stoul(output.substr(at + 16, end - at - 16));
        messages.push_back(json::parse(output.substr(end + 4, length)));
        at = end + 4 + length;
    }
    return messages;
}

// A server whose home is none of the test trees. The home directory is a folder that is not
// indexed in memory, so a home that matched a tree would change the answers; the last test sets
// one on purpose.
ServerOptions quiet_options() {
    ServerOptions options;
    options.home = "/nonexistent-home";
    return options;
}

// The common end of the helpers that run a session. run_server works until it returns, and only
// then is its output split, so a test sees the finished session and not its progress. Answers and
// log go to separate streams, which lets the tests compare each exactly.
Outcome run_stream(std::istream& in, const ServerOptions& options = quiet_options()) {
    std::ostringstream out;
    std::ostringstream log;
    Outcome outcome;
    outcome.status = run_server(in, out, log, options);
    outcome.messages = messages_of(out.str());
    outcome.log = log.str();
    return outcome;
}

// Takes raw bytes, for input that the json helpers cannot build, such as a wrong header or a body
// cut short.
Outcome run_input(const std::string& input, const ServerOptions& options = quiet_options()) {
    std::istringstream in(input);
    return run_stream(in, options);
}

// Adds nothing of its own: a test that wants initialize, shutdown or exit has to list them.
// with_session below is the helper that supplies them.
Outcome run_session(const std::vector<json>& messages,
                    const ServerOptions& options = quiet_options()) {
    std::string input;
    for (const json& message : messages) {
        input += frame(message);
    }
    return run_input(input, options);
}

json initialize(int id = 1, const std::string& root_uri = "") {
    json params = {{"processId", nullptr}, {"capabilities", json::object()}};
    // An empty root_uri is sent as null, meaning no workspace folder, and not as an empty string.
    params["rootUri"] = root_uri.empty() ? json(nullptr) : json(root_uri);
    return request(id, "initialize", params);
}

// Compared whole, so adding, dropping or changing a capability in the server has to be matched
// here. In the protocol a change value of 1 means that each change carries the full text, which is
// why the didChange message further down has texts without ranges.
const json INITIALIZE_RESULT = {
    {"capabilities",
     {{"positionEncoding", "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
      {"definitionProvider", true},
      {"workspaceSymbolProvider", true},
      {"documentSymbolProvider", true}}},
    {"serverInfo", {{"name", "defjump-lsp"}, {"version", XREF_VERSION}}}};

TEST(ServerLifecycle, InitializeShutdownAndExitInEveryOrder) {
    // Used in two of the cases, before initialize and after shutdown, so its id of 2 shows up in
    // the error answers of both.
    const json definition = request(2, "textDocument/definition",
                                    {{"textDocument", {{"uri", "file:///x.c"}}},
                                     {"position", {{"line", 0}, {"character", 0}}}});
    // One session in a row: the messages sent, the whole list of answers expected, and the exit
    // status.
    struct Case {
        const char* what;
        std::vector<json> input;
        std::vector<json> answers;
        int status;
    };
    // The status is 0 in just those cases where a shutdown was accepted and exit followed it. A
    // shutdown refused before initialize does not count, and neither does an accepted one when the
    // input ends without exit. Notifications that come too early or too late get no answer, while
    // requests get an error with their own id.
    const Case cases[] = {
        {"the whole session",
         {initialize(), notification("initialized"), request(2, "shutdown"), notification("exit")},
         {result(1, INITIALIZE_RESULT), result(2, nullptr)},
         0},
        {"exit alone", {notification("exit")}, {}, 1},
        {"exit without shutdown",
         {initialize(), notification("exit")},
         {result(1, INITIALIZE_RESULT)},
         1},
        {"shutdown before initialize",
         {request(1, "shutdown"), notification("exit")},
         {error(1, -32002, "the server is not initialized")},
         1},
        {"requests and notifications before initialize",
         {notification("textDocument/didOpen",
                       {{"textDocument", {{"uri", "file:///x.c"}, {"text", "f"}}}}),
          definition, request(3, "no/such/method"), initialize(4), request(5, "shutdown"),
          notification("exit")},
         {error(2, -32002, "the server is not initialized"),
          error(3, -32002, "the server is not initialized"), result(4, INITIALIZE_RESULT),
          result(5, nullptr)},
         0},
        {"requests after shutdown",
         {initialize(), request(2, "shutdown"), definition, request(3, "shutdown"),
          notification("textDocument/didOpen", json::object()), notification("exit")},
         {result(1, INITIALIZE_RESULT), result(2, nullptr),
          error(2, -32600, "the server is shut down"), error(3, -32600, "the server is shut down")},
         0},
        {"initialize twice",
         {initialize(), initialize(2), request(3, "shutdown"), notification("exit")},
         {result(1, INITIALIZE_RESULT), error(2, -32600, "initialize came twice"),
          result(3, nullptr)},
         0},
        {"the input ends before exit",
         {initialize(), request(2, "shutdown")},
         {result(1, INITIALIZE_RESULT), result(2, nullptr)},
         1},
        {"nothing after exit is read",
         {initialize(), request(2, "shutdown"), notification("exit"), request(3, "shutdown")},
         {result(1, INITIALIZE_RESULT), result(2, nullptr)},
         0},
    };
    for (const Case& c : cases) {
        Outcome outcome = run_session(c.input);
        // The lists are compared in order and in full, so an extra answer fails as surely as a
        // missing one. The case's name is printed because the failing line is the same for the
        // whole table.
        EXPECT_EQ(outcome.messages, c.answers) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what;
    }
}

TEST(ServerLifecycle, FramesSplitIntoSingleBytesGiveTheSameSession) {
    const std::vector<json> session = {initialize(), notification("initialized"),
                                       request(2, "no/such/method"), request(3, "shutdown"),
                                       notification("exit")};
    // The bytes are joined here instead of by run_session, since they have to go in through a
    // buffer of their own.
    std::string input;
    for (const json& message : session) {
        input += frame(message);
    }
    // The stream reads from buffer, so buffer has to be declared first and outlive it.
    TrickleBuffer buffer(input);
    std::istream in(&buffer);
    Outcome split = run_stream(in);
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.messages, (std::vector<json>{result(1, INITIALIZE_RESULT),
                                                 error(2, -32601, "no method no/such/method"),
                                                 result(3, nullptr)}));
    // The unknown request was answered with an error but leaves no line in the log.
    EXPECT_EQ(split.log, "");
    // A notification of the wrong form is logged, its method shown safely.
    Outcome outcome =
        run_session({initialize(), notification("textDocument/didOpen", {{"textDocument", 3}}),
                     request(2, "shutdown"), notification("exit")});
    // The whole log is this one line, so the well-formed messages around the bad one add nothing.
    // The server also goes on after it.
    EXPECT_EQ(outcome.log,
              "defjump-lsp: a textDocument/didOpen notification of the wrong form, left aside\n");
}

TEST(ServerLifecycle, ABrokenFrameIsLoggedAndEndsTheServer) {
    // A good message goes in front of each broken frame, to show that what came before the break
    // is still answered.
    const std::string start = frame(initialize());
    struct Case {
        std::string input;
        const char* log;
    };
    // 67108865 is 64 * 1024 * 1024 + 1, the first length above the limit. Just two bytes of body
    // follow it, yet the log names the length and not the early end of the input, so the length is
    // judged before the body is read. The third case announces 10 bytes and sends 2.
    const Case cases[] = {
        {start + "Content-Length: 67108865\r\n\r\n{}",
         "defjump-lsp: a message longer than 64 MiB: ending\n"},
        {start + "Content-Length: 2\n\n{}",
         "defjump-lsp: a header line ended without CR LF: ending\n"},
        {start + "Content-Length: 10\r\n\r\n{}",
         "defjump-lsp: the input ended inside a message: ending\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run_input(c.input);
        // The broken frame itself gets no error answer; the log and the status are all that tell
        // of it.
        EXPECT_EQ(outcome.messages, std::vector<json>{result(1, INITIALIZE_RESULT)});
        EXPECT_EQ(outcome.log, c.log);
        EXPECT_EQ(outcome.status, 1);
    }
}

TEST(ServerLifecycle, EveryErrorCodeOnItsMessage) {
    // One long session, so each bad message also proves that the server carries on to the next.
    // The expected list below is in the order of sending, with the silent messages left out.
    std::string input = frame(initialize());
    // The text contains an id of 2, but since it does not parse, the answer carries a null id.
    input += frame(std::string("{\"jsonrpc\":\"2.0\",\"id\":2,"));  // no JSON
    input += frame(std::string("[1,2]"));                           // no object
    // The id can be read here and in the next message, so both errors carry it, unlike those with
    // a null id.
    input += frame(std::string("{\"jsonrpc\":\"2.0\",\"id\":3}"));  // no method
    input += frame(std::string("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":7}"));
    // An array is no valid id, so it is not echoed: the answer has a null id although the method
    // is a known one.
    input += frame(std::string("{\"jsonrpc\":\"2.0\",\"id\":[5],\"method\":\"shutdown\"}"));
    // With a result and no method this is taken as an answer to some request. It gets no reply, so
    // no 9 appears among the expected ids, whereas id 3, which has neither member, gets an error.
    input += frame(std::string("{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":null}"));  // an answer
    input += frame(json{{"jsonrpc", "2.0"}, {"id", "six"}, {"method", "textDocument/hover"}});
    // This and the next two are notifications that the server passes over in silence: no answer,
    // and no line in the log either.
    input += frame(notification("no/such/notification"));
    input += frame(notification("$/setTrace", {{"value", "off"}}));
    input += frame(notification("workspace/didChangeConfiguration", {{"settings", nullptr}}));
    input +=
        frame(request(7, "textDocument/definition", {{"textDocument", {{"uri", "file:///x.c"}}}}));
    // The query has to be a string; the number gives "Invalid params", as does the missing
    // position in the request before it.
    input += frame(request(8, "workspace/symbol", {{"query", 12}}));
    input += frame(request(10, "shutdown"));
    input += frame(notification("exit"));
    Outcome outcome = run_input(input);
    const std::vector<json> expected = {
        result(1, INITIALIZE_RESULT),
        error(nullptr, -32700, "Parse error"),
        error(nullptr, -32600, "Invalid Request"),
        error(3, -32600, "Invalid Request"),
        error(4, -32600, "Invalid Request"),
        error(nullptr, -32600, "Invalid Request"),
        error("six", -32601, "no method textDocument/hover"),
        error(7, -32602, "Invalid params"),
        error(8, -32602, "Invalid params"),
        result(10, nullptr),
    };
    EXPECT_EQ(outcome.messages, expected);
    EXPECT_EQ(outcome.status, 0);
    // Of all the bad messages only the one that does not parse is logged. The others are reported
    // to the client alone.
    EXPECT_EQ(outcome.log, "defjump-lsp: a message that is no JSON\n");
}

// A directory tree of the test's own, removed at the end.
class Tree {
  public:
    explicit Tree(const std::filesystem::path& base = std::filesystem::temp_directory_path())
        : scratch("lsp", base), root(scratch.path()) {}

    // Missing parent directories are made, and an existing file is replaced. The text goes out in
    // binary mode, byte for byte, and the temporary stream closes at the end of its statement, so
    // the server finds the file complete.
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::path path = root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Writes an index at name: sections of a file and its (name, line) entries.
    void write_index(
        const std::string& name,
        const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>>&
            sections) const {
        // Unlike write, this makes no directories: name has to lie in one that exists.
        std::FILE* file = std::fopen((root / name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        {
            // The inner scope ends the writer's life before fclose, so it does not outlive the
            // FILE it works on.
            SectionWriter writer(file);
            for (const auto& [heading, entries] : sections) {
                writer.write_heading(heading);
                for (const auto& [function, line] : entries) {
                    writer.write_entry(function, line);
                }
                // Each section is closed by its own terminator, after its last entry, before the
                // next heading may follow.
                writer.write_terminator();
            }
        }
        std::fclose(file);
    }

    // The empty name is a case of its own because root / "" would end in a slash, and the expected
    // log lines append "/funcs.txt" and the like to this string.
    std::string path(const std::string& name = "") const {
        return name.empty() ? root.string() : (root / name).string();
    }
    std::string uri(const std::string& name = "") const { return file_uri(path(name)); }

  private:
    // Declared in front of root on purpose: members are initialized in the order of declaration,
    // and root takes its value from scratch.path(). Swapping the two would read an object not yet
    // constructed.
    ScratchDirectory scratch;

  public:
    const std::filesystem::path root;
};

json at(const std::string& uri, int line, int character) {
    return {{"textDocument", {{"uri", uri}}},
            {"position", {{"line", line}, {"character", character}}}};
}

// A range within one line, its end exclusive: parse_args at the start of a line is 0 to 10. Equal
// start and end give the empty range that marks a line whose column is not known.
json location(const std::string& uri, int line, int start, int end) {
    return {{"uri", uri},
            {"range",
             {{"start", {{"line", line}, {"character", start}}},
              {"end", {{"line", line}, {"character", end}}}}}};
}

// From here on the server has to answer from this text and not from the file of the same name on
// disk.
json did_open(const std::string& uri, const std::string& text) {
    return notification(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
}

// The ids 1 and 99 belong to the initialize and shutdown added here, so the messages in the middle
// must use others; answers() below drops what carries those two.
std::vector<json> with_session(const Tree& tree, std::vector<json> middle) {
    std::vector<json> all = {initialize(1, tree.uri()), notification("initialized")};
    all.insert(all.end(), middle.begin(), middle.end());
    all.push_back(request(99, "shutdown"));
    all.push_back(notification("exit"));
    return all;
}

// The answers of a session, initialize's and shutdown's left out.
std::vector<json> answers(const Outcome& outcome) {
    // Holds only for sessions that end in shutdown and exit, as with_session makes them.
    EXPECT_EQ(outcome.status, 0);
    std::vector<json> middle;
    for (const json& message : outcome.messages) {
        // value() yields null for a message without an id, so such a message is kept and makes the
        // comparison fail instead of slipping through.
        if (message.value("id", json()) != 1 && message.value("id", json()) != 99) {
            middle.push_back(message);
        }
    }
    return middle;
}

// The columns used below are those of the third line: parse_args takes 11 to 20, its parenthesis
// is at 21, parse_line starts at 30 and nowhere at 46. Position 27 lies between a closing
// parenthesis and a blank, so it touches no identifier.
const std::string MAIN_C =
    "int main(void)\n"
    "{\n"
    "    return parse_args(1, 2) + parse_line(0) + nowhere();\n"
    "}\n";
// The name stands on the second line and the parameter list ends on the third, which is the line
// the index entry gives. The server has to look upwards from the entry to land on the name.
const std::string ARGS_C =
    "static int\n"
    "parse_args(int a,\n"
    "           int b)\n"
    "{\n"
    "    return a + b;\n"
    "}\n";

TEST(ServerDefinition, EveryEntryOfTheNameOnItsLandingLine) {
    Tree tree;
    tree.write("src/deep/main.c", MAIN_C);
    tree.write("lib/args.c", ARGS_C);
    tree.write("lib/one.c", "int parse_line(char *s)\n{ return 0; }\n");
    tree.write("lib/two.c", "\n\nint\nparse_line(int n) { return n; }\n");
    tree.write_index("funcs.txt", {{"src/deep/main.c", {{"main", 1}}},
                                   {"lib/args.c", {{"parse_args", 3}}},
                                   {"lib/one.c", {{"parse_line", 1}}},
                                   {"./lib/two.c", {{"parse_line", 4}}}});
    const std::string main_uri = tree.uri("src/deep/main.c");
    Outcome outcome = run_session(with_session(
        tree, {
                  did_open(main_uri, MAIN_C),
                  request(2, "textDocument/definition", at(main_uri, 2, 11)),  // on parse_args
                  request(3, "textDocument/definition", at(main_uri, 2, 21)),  // right behind it
                  request(4, "textDocument/definition", at(main_uri, 2, 30)),  // parse_line: two
                  request(5, "textDocument/definition", at(main_uri, 2, 48)),  // nowhere: none
                  request(6, "textDocument/definition", at(main_uri, 2, 27)),  // on '+': none
                  request(7, "textDocument/definition", at(main_uri, 40, 0)),  // beyond the text
              }));
    // Two functions of one name give two locations, in the order of the index. No match is null
    // here and not an empty array, whether the name is unknown, no identifier is at the position,
    // or the position is beyond the text.
    const std::vector<json> expected = {
        result(2, json::array({location(tree.uri("lib/args.c"), 1, 0, 10)})),
        result(3, json::array({location(tree.uri("lib/args.c"), 1, 0, 10)})),
        result(4, json::array({location(tree.uri("lib/one.c"), 0, 4, 14),
                               location(tree.uri("lib/two.c"), 3, 0, 10)})),
        result(5, nullptr),
        result(6, nullptr),
        result(7, nullptr),
    };
    EXPECT_EQ(answers(outcome), expected);
}

TEST(ServerDefinition, TheOpenDocumentsTextCountsAndTheEntrysLineWhenTheNameIsNotThere) {
    Tree tree;
    tree.write("main.c", "int main(void) { return f(); }\n");
    tree.write("f.c", "\n\n\nint f(void) {}\n");
    tree.write("g.c", "nothing here\n");
    // Two entries for f, of which only f.c really contains the name, so one answer shows both ways
    // of landing.
    tree.write_index("funcs.txt",
                     {{"main.c", {{"main", 1}}}, {"f.c", {{"f", 4}}}, {"g.c", {{"f", 1}}}});
    const std::string main_uri = tree.uri("main.c");
    // f.c on disk has f on line 4; g.c does not name f, so its entry lands
    // on its own line, column 0. Once f.c is open with f on line 1 (three
    // lines above the entry's line), its text counts, not the file's. The
    // identifier is then taken from main.c's text as changed.
    Outcome outcome = run_session(with_session(
        tree,
        {
            did_open(main_uri, "int main(void) { return f(); }\n"),
            request(2, "textDocument/definition", at(main_uri, 0, 24)),
            did_open(tree.uri("f.c"), "int f(void)\n"),
            request(3, "textDocument/definition", at(main_uri, 0, 24)),
            notification("textDocument/didClose", {{"textDocument", {{"uri", tree.uri("f.c")}}}}),
            notification(
                "textDocument/didChange",
                {{"textDocument", {{"uri", main_uri}, {"version", 2}}},
                 {"contentChanges", json::array({{{"text", "f"}}, {{"text", "  main"}}})}}),
            request(4, "textDocument/definition", at(main_uri, 0, 3)),
        }));
    const std::vector<json> expected = {
        result(2, json::array(
                      {location(tree.uri("f.c"), 3, 4, 5), location(tree.uri("g.c"), 0, 0, 0)})),
        result(3, json::array(
                      {location(tree.uri("f.c"), 0, 4, 5), location(tree.uri("g.c"), 0, 0, 0)})),
        result(4, json::array({location(main_uri, 0, 2, 6)})),
    };
    EXPECT_EQ(answers(outcome), expected);
}

TEST(ServerDefinition, AHostileIndexSendsNothingButLocalFilesAndFunctionNames) {
    Tree tree;
    tree.write("main.c", "int main(void) { return parse(); }\n");
    tree.write("ok.c", "int parse(void) {}\n");
    // A directory with the name of a source file: it exists, but it has to be refused like a
    // missing one.
    std::filesystem::create_directories(tree.root / "dir.c");
    // The bad function name is the very last entry, behind the one good entry for ok.c, so that
    // all six entries in front of it are still read.
    tree.write_index("funcs.txt", {{"/ssh:$(cd;touch${IFS}X)@h:/src/parse.c", {{"parse", 1}}},
                                   {"zipfile:a.zip::x.c", {{"parse", 1}}},
                                   {"sub/zipfile:a.zip::x.c", {{"parse", 1}}},
                                   {"missing.c", {{"parse", 1}}},
                                   {"dir.c", {{"parse", 1}}},
                                   {"ok.c", {{"parse", 1}, {"parse/|!touch${IFS}X", 1}}}});
    Outcome outcome = run_session(
        with_session(tree, {
                               request(2, "textDocument/definition", at(tree.uri("main.c"), 0, 25)),
                               request(3, "workspace/symbol", {{"query", "parse"}}),
                           }));
    // Symbol answers give the entry's line at column 0, an empty range. The definition answer for
    // the same entry looks the name up in the text and gets 4 to 9.
    const json symbol = {
        {"name", "parse"}, {"kind", 12}, {"location", location(tree.uri("ok.c"), 0, 0, 0)}};
    const std::vector<json> expected = {
        result(2, json::array({location(tree.uri("ok.c"), 0, 4, 9)})),
        result(3, json::array({symbol})),
    };
    EXPECT_EQ(answers(outcome), expected);
    const std::string r = tree.path();
    // The first name starts with a slash and is logged as it stands; the others are taken as
    // relative to the index and logged with the tree's path in front. The block is expected twice,
    // once for each of the two requests.
    const std::string refusals =
        "defjump-lsp: left out of the answer: /ssh:$(cd;touch${IFS}X)@h:/src/parse.c: not a local "
        "file name\n"
        "defjump-lsp: left out of the answer: " +
        r +
        "/zipfile:a.zip::x.c: not a local file name\n"
        "defjump-lsp: left out of the answer: " +
        r +
        "/sub/zipfile:a.zip::x.c: not a local file name\n"
        "defjump-lsp: left out of the answer: " +
        r +
        "/missing.c: no such file\n"
        "defjump-lsp: left out of the answer: " +
        r + "/dir.c: no such file\n";
    // A function name of other bytes than letters, digits and '_' is a fault
    // of the index: the entries in front of it are used.
    EXPECT_EQ(outcome.log, "defjump-lsp: incorrect file format in " + r +
                               "/funcs.txt; the entries in front of the fault are used\n"
                               "defjump-lsp: read " +
                               r + "/funcs.txt: 6 entries\n" + refusals + refusals);
}

std::vector<std::string> symbol_names(const json& answer) {
    std::vector<std::string> names;
    // at() throws when there is no result, so an error answer fails the test instead of passing
    // for an empty list.
    for (const json& symbol : answer.at("result")) {
        names.push_back(symbol.at("name").get<std::string>());
    }
    return names;
}

TEST(ServerWorkspaceSymbol, RanksAndTheCapOfAThousand) {
    Tree tree;
    tree.write("a.c", "");
    tree.write("b.c", "");
    // 1500 names, well above the cap of 1000, each on a line of its own so that zz_k has line k +
    // 1.
    std::vector<std::pair<std::string, int>> many;
    for (int k = 0; k < 1500; ++k) {
        many.push_back({"zz_" + std::to_string(k), k + 1});
    }
    // a.c has two sections, and the entries of both are expected to be found.
    tree.write_index("funcs.txt",
                     {{"a.c", {{"kmem_cache_alloc", 1}, {"KMLC_init", 2}, {"KmLc", 3}}},
                      {"b.c", {{"kmlc", 4}, {"kmlcx", 5}, {"nothing", 6}}},
                      {"a.c", many}});
    Outcome outcome =
        run_session(with_session(tree, {
                                           request(2, "workspace/symbol", {{"query", "kmlc"}}),
                                           request(3, "workspace/symbol", {{"query", "zz"}}),
                                           request(4, "workspace/symbol", {{"query", ""}}),
                                           request(5, "workspace/symbol", {{"query", "zz_1499"}}),
                                       }));
    std::vector<json> got = answers(outcome);
    // ASSERT, because the checks below index into the list and would read past its end if an
    // answer were missing.
    ASSERT_EQ(got.size(), 4u);
    // The ranks for "kmlc": the exact name, then the same name in other case, then names that
    // begin with it in any case, then kmem_cache_alloc, which holds k, m, l and c in that order
    // with others between. Within the third rank the order is that of the index, and "nothing"
    // does not match.
    EXPECT_EQ(symbol_names(got[0]),
              (std::vector<std::string>{"kmlc", "KmLc", "KMLC_init", "kmlcx", "kmem_cache_alloc"}));
    std::vector<std::string> first_thousand;
    for (int k = 0; k < 1000; ++k) {
        first_thousand.push_back("zz_" + std::to_string(k));
    }
    // All 1500 names begin with "zz" and so rank alike; the answer keeps the first thousand in
    // index order.
    EXPECT_EQ(symbol_names(got[1]), first_thousand);
    std::vector<std::string> everything = {"kmem_cache_alloc", "KMLC_init", "KmLc", "kmlc", "kmlcx",
                                           "nothing"};
    // An empty query matches each entry in index order. The six names of the first two sections
    // come first, which leaves room for 994 of the thousand.
    everything.insert(everything.end(), first_thousand.begin(), first_thousand.end() - 6);
    EXPECT_EQ(symbol_names(got[2]), everything);
    // The whole answer of one symbol: kind Function, the entry's line, column 0.
    const json symbol = {
        {"name", "zz_1499"}, {"kind", 12}, {"location", location(tree.uri("a.c"), 1499, 0, 0)}};
    // The name lies beyond the first thousand entries and is still found, so the cap limits the
    // answer and not the search. The file a.c is empty, so the line comes from the entry and is
    // not checked against the text.
    EXPECT_EQ(got[3], result(5, json::array({symbol})));
}

TEST(ServerDocumentSymbol, TheFunctionsOfTheTextAsItIsNow) {
    Tree tree;
    // The first request comes before the document is opened and has to be answered from this file;
    // the second must show nothing of it.
    tree.write("a.c", "int old(void) {}\n");
    const std::string uri = tree.uri("a.c");
    // The two bytes of each accented letter are one UTF-16 unit, so g stands at character 9 of its
    // line, where a count of bytes would give 11.
    const std::string text =
        "static int\nparse(int a,\n      int b)\n{}\nint \xC3\xA9t\xC3\xA9, g(void) {}\n";
    Outcome outcome = run_session(with_session(
        tree, {
                  request(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}),
                  did_open(uri, text),
                  request(3, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}),
              }));
    auto symbol = [](const std::string& name, json range, json selection) {
        return json{{"name", name}, {"kind", 12}, {"range", range}, {"selectionRange", selection}};
    };
    // The arguments are start line, start character, end line, end character. Unlike location(),
    // this can span lines.
    auto range = [](int line, int start, int end_line, int end) {
        return json{{"start", {{"line", line}, {"character", start}}},
                    {"end", {{"line", end_line}, {"character", end}}}};
    };
    const std::vector<json> expected = {
        result(2, json::array({symbol("old", range(0, 0, 0, 16), range(0, 4, 0, 7))})),
        result(3, json::array({symbol("parse", range(1, 0, 2, 12), range(1, 0, 1, 5)),
                               symbol("g", range(4, 0, 4, 19), range(4, 9, 4, 10))})),
    };
    EXPECT_EQ(answers(outcome), expected);
}

// Input in parts, each with an action that runs before its first byte is
// read. The loop reads a message only once it has answered the one before,
// so an action runs between the answers to the messages around it.
class ScriptedBuffer : public std::streambuf {
  public:
    // Either member may be left empty: a null action is skipped, and a part without text just runs
    // its action.
    struct Part {
        std::function<void()> action;
        std::string text;
    };
    explicit ScriptedBuffer(std::vector<Part> parts) : parts(std::move(parts)) {}

  protected:
    // Called when the bytes handed out so far are used up. The index moves on before the action
    // runs, so no part runs twice. After the last part the end of input is reported, on repeated
    // calls too.
    int_type underflow() override {
        while (next < parts.size()) {
            Part& part = parts[next++];
            // Calling an empty std::function throws bad_function_call, hence the test.
            if (part.action) {
                part.action();
            }
            if (!part.text.empty()) {
                // The stream reads straight out of the part's string, without a copy. The vector
                // must not be changed while the stream is in use, as that could leave these
                // pointers dangling.
                setg(part.text.data(), part.text.data(), part.text.data() + part.text.size());
                // to_int_type keeps a byte of 0xFF apart from the end-of-file value, which a plain
                // conversion of a signed char would not.
                return traits_type::to_int_type(part.text[0]);
            }
        }
        return traits_type::eof();
    }

  private:
    std::vector<Part> parts;
    std::size_t next = 0;
};

std::string frames(const std::vector<json>& messages) {
    std::string text;
    for (const json& message : messages) {
        text += frame(message);
    }
    return text;
}

// The actions run inside this call, while the server reads, so lambdas that capture the caller's
// locals by reference are valid for as long as they are needed.
Outcome run_parts(std::vector<ScriptedBuffer::Part> parts,
                  const ServerOptions& options = quiet_options()) {
    ScriptedBuffer buffer(std::move(parts));
    std::istream in(&buffer);
    return run_stream(in, options);
}

TEST(ServerIndexCache, AChangedIndexIsReadAgainAndASaveUpdatesTheCopyInMemory) {
    Tree tree;
    const std::string main_text = "int main(void) { return f() + g(); }\n";
    tree.write("main.c", main_text);
    tree.write("f.c", "int f(void) {}\n");
    tree.write("g.c", "int g(void) {}\n");
    // There is no entry for g at first, so request 3 finds nothing until the index is replaced.
    tree.write_index("funcs.txt", {{"main.c", {{"main", 1}}}, {"f.c", {{"f", 1}}}});
    const std::string main_uri = tree.uri("main.c");
    const std::string f_uri = tree.uri("f.c");
    const json on_f = at(main_uri, 0, 24);
    // g is at character 30, so this position is right behind it, which still counts as on the
    // name.
    const json on_g = at(main_uri, 0, 31);
    // The notification carries no text, in line with the includeText of false that the server
    // announces; the functions have to come from the file on disk.
    auto save = [](const std::string& uri) {
        return notification("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
    };
    // Each action has to lie between the answers around it, so the session is cut into four parts
    // where the files change. The parts are frames of one stream, and the server's state lives on
    // across them.
    Outcome outcome = run_parts({
        {nullptr, frames({initialize(1, tree.uri()), did_open(main_uri, main_text),
                          request(2, "textDocument/definition", on_f),
                          request(3, "textDocument/definition", on_g)})},
        // A new index, of another size, in the place of the old one.
        {[&] {
             // Written under another name and then renamed, so that funcs.txt changes from the old
             // content to the new in one step.
             tree.write_index(
                 "funcs.txt.new",
                 {{"main.c", {{"main", 1}}}, {"g.c", {{"g", 1}}}, {"f.c", {{"f", 1}}}});
             std::filesystem::rename(tree.root / "funcs.txt.new", tree.root / "funcs.txt");
         },
         frames({request(4, "textDocument/definition", on_g)})},
        // The same bytes written again with a later time: read again too,
        // but the answer stays.
        {[&] {
             tree.write_index(
                 "funcs.txt",
                 {{"main.c", {{"main", 1}}}, {"g.c", {{"g", 1}}}, {"f.c", {{"f", 1}}}});
             // The size is the same as before, and two writes close together may get the same
             // time. Moving the time forward by five seconds makes the change certain to be
             // visible.
             auto when = std::filesystem::last_write_time(tree.root / "funcs.txt");
             std::filesystem::last_write_time(tree.root / "funcs.txt",
                                              when + std::chrono::seconds(5));
         },
         frames({request(5, "textDocument/definition", on_g)})},
        // f.c saved five lines lower: its section in memory is replaced; the
        // save of a file that has no section (main.c has, x.c has not) adds none.
        {[&] {
             tree.write("f.c", "\n\n\n\n\nint f(void) {}\n");
             tree.write("x.c", "int x(void) {}\n");
         },
         frames({save(f_uri), save(tree.uri("x.c")), request(6, "textDocument/definition", on_f),
                 request(7, "workspace/symbol", {{"query", "x"}}), request(8, "shutdown"),
                 notification("exit")})},
    });
    // The saved x.c does contain a function x, so the empty array of request 7 shows that its save
    // added no section. An empty symbol search is an empty array, whereas a definition without a
    // match is null.
    const std::vector<json> expected = {
        result(1, INITIALIZE_RESULT),
        result(2, json::array({location(f_uri, 0, 4, 5)})),
        result(3, nullptr),
        result(4, json::array({location(tree.uri("g.c"), 0, 4, 5)})),
        result(5, json::array({location(tree.uri("g.c"), 0, 4, 5)})),
        result(6, json::array({location(f_uri, 5, 4, 5)})),
        result(7, json::array()),
        result(8, nullptr),
    };
    EXPECT_EQ(outcome.messages, expected);
    const std::string read_line = "defjump-lsp: read " + tree.path("funcs.txt");
    // Three lines for three reads: the first index, the replaced one, and the one with the later
    // time. The saves change the copy in memory without a further read of the file.
    EXPECT_EQ(outcome.log, read_line + ": 2 entries\n" + read_line + ": 3 entries\n" + read_line +
                               ": 3 entries\n");
    EXPECT_EQ(outcome.status, 0);
}

// A directory for trees with no index at or above it (a funcs.txt that was
// left in /tmp would be one), or empty when there is none.
std::filesystem::path base_without_an_index() {
    for (const std::filesystem::path& base :
         {std::filesystem::temp_directory_path(), std::filesystem::path("/dev/shm"),
          std::filesystem::path("/var/tmp"), std::filesystem::current_path()}) {
        std::error_code error;
        // The error_code overloads report an unreadable or missing candidate through error instead
        // of throwing, so the search simply goes on to the next directory.
        if (std::filesystem::is_directory(base, error) &&
            !find_trusted_index(std::filesystem::canonical(base, error).string())) {
            return base;
        }
    }
    return std::filesystem::path();
}

TEST(ServerFolderIndex, AFolderWithoutAnIndexIsIndexedInMemoryAndAnsweredWhenReady) {
    const std::filesystem::path base = base_without_an_index();
    // An index above the tree would be found and used, and the folder would not be indexed in
    // memory, so there would be nothing to test.
    if (base.empty()) {
        GTEST_SKIP() << "every directory for the tree has an index above it";
    }
    Tree tree(base);
    // No funcs.txt is written. Three files are expected in the index; the one below .hidden is to
    // be passed over, and its name matches the query, so it would show up if it were not.
    tree.write("src/main.c", "int main(void) { return parse(); }\n");
    tree.write("src/lib/parse.c", "\nint\nparse(void) { return 0; }\n");
    tree.write("include/parse.h", "static inline int parse_inline(void) { return 1; }\n");
    tree.write(".hidden/skip.c", "int parse_hidden(void) {}\n");
    const std::string main_uri = tree.uri("src/main.c");
    const std::vector<json> requests = {
        request(2, "workspace/symbol", {{"query", "parse"}}),
        request(3, "textDocument/definition", at(main_uri, 0, 25)),
    };
    // parse is the exact match and comes first. Its line is 2, counted from 0, because the name
    // stands on the third line of the file.
    const json symbols =
        json::array({{{"name", "parse"},
                      {"kind", 12},
                      {"location", location(tree.uri("src/lib/parse.c"), 2, 0, 0)}},
                     {{"name", "parse_inline"},
                      {"kind", 12},
                      {"location", location(tree.uri("include/parse.h"), 0, 0, 0)}}});
    // The input ends behind the requests: they are answered once the folder
    // is indexed, then the server ends.
    std::vector<json> input = {initialize(1, tree.uri())};
    // No shutdown or exit follows, which is why with_session is not used here and why the status
    // below is 1.
    input.insert(input.end(), requests.begin(), requests.end());
    Outcome outcome = run_session(input);
    EXPECT_EQ(outcome.messages,
              (std::vector<json>{
                  result(1, INITIALIZE_RESULT), result(2, symbols),
                  result(3, json::array({location(tree.uri("src/lib/parse.c"), 2, 0, 5)}))}));
    // The end of the input does not drop the waiting requests: all the answers are there, and
    // still the status is 1 because exit did not come.
    EXPECT_EQ(outcome.status, 1);
    const std::string folder = tree.path();
    EXPECT_EQ(outcome.log, "defjump-lsp: " + folder +
                               " has no funcs.txt: indexing it in memory\n"
                               "defjump-lsp: " +
                               folder +
                               ": 3 files indexed in memory, 3 entries\n"
                               "defjump-lsp: the input ended before exit\n");

    // At most max_folder_files: the .c files come first.
    ServerOptions options = quiet_options();
    // With room for two files the two .c files are taken and parse.h is left out, so parse_inline
    // is missing from the answer and two entries are counted.
    options.max_folder_files = 2;
    outcome = run_session(input, options);
    // Guards the index into the messages on the next line.
    ASSERT_EQ(outcome.messages.size(), 3u);
    EXPECT_EQ(outcome.messages[1], result(2, json::array({symbols[0]})));
    EXPECT_EQ(outcome.log, "defjump-lsp: " + folder +
                               " has no funcs.txt: indexing it in memory\n"
                               "defjump-lsp: " +
                               folder +
                               ": 2 files indexed in memory, 2 entries; "
                               "stopped at 2 files, answering from those\n"
                               "defjump-lsp: the input ended before exit\n");

    // The home directory is not indexed: answered from nothing.
    options = quiet_options();
    // The options were made afresh above, so the limit of two files is gone and home is the one
    // thing that differs from the first run. With nothing indexed, the symbols are an empty array
    // and the definition is null.
    options.home = folder;
    outcome = run_session(input, options);
    EXPECT_EQ(outcome.messages, (std::vector<json>{result(1, INITIALIZE_RESULT),
                                                   result(2, json::array()), result(3, nullptr)}));
}

}  // namespace
