#include "server/server.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "common/byte_reader.h"
#include "common/text_format.h"
#include "finder/landing_line.h"
#include "platform/platform.h"
#include "server/document_text.h"
#include "server/index_data.h"
#include "server/index_update.h"
#include "server/source_scan.h"
#include "server/symbol_search.h"
#include "server/trust.h"
#include "server/uri.h"

using nlohmann::json;

namespace {

// The error codes of JSON-RPC and of the protocol.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;

constexpr int SYMBOL_KIND_FUNCTION = 12;
constexpr std::size_t MAX_SYMBOLS = 1000;
// How many candidates of each rank are looked at: more than are answered,
// so that entries left out by the checks leave room for others.
constexpr std::size_t SYMBOL_CANDIDATES_PER_RANK = 4 * MAX_SYMBOLS;
// Entries left out of one answer that are logged one by one; the rest are
// counted.
constexpr int LOGGED_REFUSALS = 20;
// A document read from its file for its symbols or the identifier at a
// position is read up to this size.
constexpr std::size_t MAX_DOCUMENT_FILE = 64 * 1024 * 1024;

std::string dumped(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json position_json(std::size_t line, std::size_t character) {
    return json{{"line", line}, {"character", character}};
}

json range_json(std::size_t line, std::size_t start, std::size_t end_line, std::size_t end) {
    return json{{"start", position_json(line, start)}, {"end", position_json(end_line, end)}};
}

// The physical form of an absolute path: links and ".." resolved where the
// file exists, else the path as it is, normalised.
std::string physical_path(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) {
        return normalised_file_name(path);
    }
    std::string text = resolved.string();
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Whether path lies in directory (or is it).
bool lies_in(const std::string& path, const std::string& directory) {
    if (directory == "/") {
        return true;
    }
    return path == directory || (path.size() > directory.size() && path.starts_with(directory) &&
                                 path[directory.size()] == '/');
}

// A file's bytes, up to limit; false when it cannot be read.
bool read_file(const std::string& path, std::string& text, std::size_t limit) {
    platform::InputFile file;
    if (!file.open(path.c_str())) {
        return false;
    }
    ByteReader reader(file);
    text.clear();
    while (text.size() < limit && reader.refill()) {
        std::size_t count = static_cast<std::size_t>(reader.data_end() - reader.data());
        text.append(reinterpret_cast<const char*>(reader.data()),
                    std::min(count, limit - text.size()));
        reader.advance_to(reader.data_end());
    }
    return !reader.failed();
}

struct Document {
    std::string path;  // physical; empty for a URI that names no file
    std::string text;
};

// An index file read into memory, with the stamp it had then.
struct CachedIndex {
    platform::FileStamp stamp;
    std::shared_ptr<IndexData> data;
};

// A folder indexed in memory in the background.
struct FolderJob {
    std::string folder;
    std::thread thread;
    std::atomic<bool> done{false};
    IndexData data;                    // the thread's until done
    FolderScan scan;                   // likewise
    std::shared_ptr<IndexData> ready;  // once taken in
    std::vector<std::string> saved;    // files saved while it ran
};

// Where the entries of a directory come from: an index file, a folder
// indexed in memory, or nothing.
struct IndexChoice {
    enum Kind { FILE, FOLDER, NONE } kind = NONE;
    std::string key;     // the index file's path or the folder
    bool above = false;  // an index file above the document's directory
};

// A request that waits for a folder's index.
struct WaitingRequest {
    json id;
    std::string method;
    json params;
};

class ParamsError {};

}  // namespace

struct Server::State {
    State(MessageWriter& out, Log& log, ServerOptions options, std::function<void()> wake)
        : out(out), log(log), options(std::move(options)), wake(std::move(wake)) {}

    enum class Phase { WAITING, RUNNING, SHUT_DOWN, ENDED };

    MessageWriter& out;
    Log& log;
    ServerOptions options;
    std::function<void()> wake;

    Phase phase = Phase::WAITING;
    int status = 1;
    PositionEncoding encoding = PositionEncoding::UTF16;
    std::vector<std::string> folders;            // physical paths, in the client's order
    std::map<std::string, Document> documents;   // by URI
    std::map<std::string, CachedIndex> indexes;  // by the index file's path
    std::map<std::string, std::unique_ptr<FolderJob>> jobs;  // by folder
    std::atomic<bool> stop_jobs{false};
    std::vector<WaitingRequest> waiting;

    // --- messages

    void send(const json& message) { out.write(dumped(message)); }

    void respond(const json& id, json result) {
        send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    }

    void respond_error(const json& id, int code, const std::string& message) {
        send(json{
            {"jsonrpc", "2.0"}, {"id", id}, {"error", json{{"code", code}, {"message", message}}}});
    }

    void log_to_client(const std::string& message) {
        send(json{{"jsonrpc", "2.0"},
                  {"method", "window/logMessage"},
                  {"params", json{{"type", 1}, {"message", message}}}});
    }

    // --- lifecycle and dispatch

    void handle(const std::string& body) {
        json message = json::parse(body, nullptr, false);
        if (message.is_discarded()) {
            log.write("a message that is no JSON");
            respond_error(nullptr, PARSE_ERROR, "Parse error");
            return;
        }
        if (!message.is_object()) {
            respond_error(nullptr, INVALID_REQUEST, "Invalid Request");
            return;
        }
        const bool has_id = message.contains("id");
        json id = has_id ? message["id"] : json(nullptr);
        const bool id_valid = id.is_number_integer() || id.is_string() || id.is_null();
        if (!message.contains("method")) {
            // A client's answer to a request of ours (we send none) or junk.
            if (has_id && (message.contains("result") || message.contains("error"))) {
                return;
            }
            respond_error(id_valid ? id : json(nullptr), INVALID_REQUEST, "Invalid Request");
            return;
        }
        if (!message["method"].is_string() || !id_valid) {
            respond_error(id_valid ? id : json(nullptr), INVALID_REQUEST, "Invalid Request");
            return;
        }
        const std::string method = message["method"].get<std::string>();
        const json params = message.contains("params") ? message["params"] : json::object();
        if (method == "exit") {
            status = phase == Phase::SHUT_DOWN ? 0 : 1;
            phase = Phase::ENDED;
            return;
        }
        if (has_id) {
            handle_request(id, method, params);
        } else {
            handle_notification(method, params);
        }
    }

    void handle_request(const json& id, const std::string& method, const json& params) {
        if (phase == Phase::WAITING && method != "initialize") {
            respond_error(id, SERVER_NOT_INITIALIZED, "the server is not initialized");
            return;
        }
        if (phase == Phase::SHUT_DOWN) {
            respond_error(id, INVALID_REQUEST, "the server is shut down");
            return;
        }
        if (method == "initialize") {
            if (phase != Phase::WAITING) {
                respond_error(id, INVALID_REQUEST, "initialize came twice");
                return;
            }
            answer(id, [&] { return initialize(params); });
            return;
        }
        if (method == "shutdown") {
            phase = Phase::SHUT_DOWN;
            respond(id, nullptr);
            return;
        }
        if (method != "textDocument/definition" && method != "workspace/symbol" &&
            method != "textDocument/documentSymbol") {
            respond_error(id, METHOD_NOT_FOUND, "no method " + method);
            return;
        }
        if (!run_request(id, method, params)) {
            waiting.push_back(WaitingRequest{id, method, params});
        }
    }

    // Answers a request of the three index methods; false when it has to
    // wait for a folder's index.
    bool run_request(const json& id, const std::string& method, const json& params) {
        bool answered = true;
        answer(id, [&]() -> json {
            std::optional<json> result;
            if (method == "textDocument/definition") {
                result = definition(params);
            } else if (method == "workspace/symbol") {
                result = workspace_symbol(params);
            } else {
                result = document_symbol(params);
            }
            if (!result) {
                answered = false;
            }
            return result ? *result : json(json::value_t::discarded);
        });
        return answered;
    }

    // Runs make and sends its result; parameters of the wrong form are
    // -32602. Nothing is sent when the request has to wait (answered is
    // cleared by make then).
    template <typename Make>
    void answer(const json& id, Make make) {
        json result;
        try {
            result = make();
        } catch (const ParamsError&) {
            respond_error(id, INVALID_PARAMS, "Invalid params");
            return;
        } catch (const json::exception&) {
            respond_error(id, INVALID_PARAMS, "Invalid params");
            return;
        }
        if (!result.is_discarded()) {
            respond(id, std::move(result));
        }
    }

    void handle_notification(const std::string& method, const json& params) {
        if (phase != Phase::RUNNING) {
            return;  // before initialize and after shutdown, dropped
        }
        try {
            if (method == "textDocument/didOpen") {
                did_open(params);
            } else if (method == "textDocument/didChange") {
                did_change(params);
            } else if (method == "textDocument/didClose") {
                documents.erase(text_of(params.at("textDocument").at("uri")));
            } else if (method == "textDocument/didSave") {
                did_save(params);
            }
            // initialized, workspace/didChangeConfiguration, $/... and any
            // other notification: nothing to do.
        } catch (const ParamsError&) {
            log.write("a " + text::shown(method) + " notification of the wrong form, left aside");
        } catch (const json::exception&) {
            log.write("a " + text::shown(method) + " notification of the wrong form, left aside");
        }
    }

    static std::string text_of(const json& value) {
        if (!value.is_string()) {
            throw ParamsError();
        }
        return value.get<std::string>();
    }

    static std::size_t count_of(const json& value) {
        if (!value.is_number_unsigned() &&
            !(value.is_number_integer() && value.get<long long>() >= 0)) {
            throw ParamsError();
        }
        return value.get<std::size_t>();
    }

    // --- initialize

    json initialize(const json& params) {
        if (!params.is_object()) {
            throw ParamsError();
        }
        // Positions in bytes when the client can count them so.
        const json* encodings = nullptr;
        if (params.contains("capabilities") && params["capabilities"].is_object() &&
            params["capabilities"].contains("general") &&
            params["capabilities"]["general"].is_object() &&
            params["capabilities"]["general"].contains("positionEncodings")) {
            encodings = &params["capabilities"]["general"]["positionEncodings"];
        }
        if (encodings != nullptr && encodings->is_array()) {
            for (const json& name : *encodings) {
                if (name == "utf-8") {
                    encoding = PositionEncoding::UTF8;
                }
            }
        }
        take_folders(params);
        phase = Phase::RUNNING;
        json capabilities = {
            {"positionEncoding", encoding == PositionEncoding::UTF8 ? "utf-8" : "utf-16"},
            {"textDocumentSync",
             {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
            {"definitionProvider", true},
            {"workspaceSymbolProvider", true},
            {"documentSymbolProvider", true},
        };
        start_folder_jobs();
        return json{{"capabilities", capabilities},
                    {"serverInfo", {{"name", "defjump-lsp"}, {"version", XREF_VERSION}}}};
    }

    // The workspace folders, else the root URI, else the root path.
    void take_folders(const json& params) {
        std::vector<std::string> uris;
        if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
            for (const json& folder : params["workspaceFolders"]) {
                if (folder.is_object() && folder.contains("uri") && folder["uri"].is_string()) {
                    uris.push_back(folder["uri"].get<std::string>());
                }
            }
        }
        if (uris.empty() && params.contains("rootUri") && params["rootUri"].is_string()) {
            uris.push_back(params["rootUri"].get<std::string>());
        }
        for (const std::string& uri : uris) {
            if (std::optional<std::string> path = uri_path(uri)) {
                add_folder(*path);
            } else {
                log.write("workspace folder " + text::shown(uri) + " is no file URI, left aside");
            }
        }
        if (folders.empty() && params.contains("rootPath") && params["rootPath"].is_string()) {
            std::string path = params["rootPath"].get<std::string>();
            if (platform::is_absolute_path(path)) {
                add_folder(path);
            }
        }
    }

    void add_folder(const std::string& path) {
        std::string folder = physical_path(path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }

    // --- which index

    IndexChoice choose_index(const std::string& directory) {
        bool above = false;
        if (std::optional<std::string> index = find_trusted_index(directory, &above)) {
            return IndexChoice{IndexChoice::FILE, *index, above};
        }
        // The innermost workspace folder that holds the directory.
        const std::string* best = nullptr;
        for (const std::string& folder : folders) {
            if (lies_in(directory, folder) && (best == nullptr || folder.size() > best->size())) {
                best = &folder;
            }
        }
        if (best != nullptr && jobs.count(*best) != 0) {
            return IndexChoice{IndexChoice::FOLDER, *best};
        }
        return IndexChoice{};
    }

    // The index of a choice: null for none (or one that cannot be read);
    // waiting is set when the folder's index is not ready yet.
    std::shared_ptr<IndexData> index_of(const IndexChoice& choice, bool& waiting_for_folder) {
        waiting_for_folder = false;
        if (choice.kind == IndexChoice::FOLDER) {
            FolderJob& job = *jobs.at(choice.key);
            if (!job.ready) {
                waiting_for_folder = true;
            }
            return job.ready;
        }
        if (choice.kind == IndexChoice::NONE) {
            return nullptr;
        }
        return index_file(choice.key, choice.above);
    }

    // The index file at path, read again when its inode, size or
    // modification time changed since it was read.
    std::shared_ptr<IndexData> index_file(const std::string& path, bool above) {
        platform::FileStamp stamp = platform::file_stamp(path);
        auto cached = indexes.find(path);
        if (cached != indexes.end()) {
            if (cached->second.stamp == stamp) {
                return cached->second.data;
            }
            indexes.erase(cached);  // its memory goes before the new one is read
        }
        auto data = std::make_shared<IndexData>();
        data->directory = directory_of(path);
        if (data->directory == "/") {
            data->directory.clear();
        }
        IndexRead read = read_index_file(path, *data, above);
        if (read == IndexRead::CANNOT_OPEN) {
            log.write("can't open " + text::shown(path));
            return nullptr;
        }
        if (read == IndexRead::FORMAT_ERROR) {
            log.write("incorrect file format in " + text::shown(path) +
                      "; the entries in front of the fault are used");
        }
        data->build_name_table();
        log.write("read " + text::shown(path) + ": " + std::to_string(data->entry_count()) +
                  " entries");
        indexes[path] = CachedIndex{stamp, data};
        return data;
    }

    // --- the checks on the way out

    // An entry of data as it may reach the client: its physical file and
    // name, or false after the reason is logged. Every entry of an index
    // that the server answers with comes through here.
    struct Answerable {
        std::string file;  // physical path
        std::string name;
        std::int32_t line;
    };
    int refusals = 0;  // in the answer being made

    bool answerable(const IndexData& data, EntryPlace place, Answerable& entry) {
        const IndexSection& section = data.section_of(place);
        const IndexedEntry& indexed = data.entry_at(place);
        std::string path = platform::is_absolute_path(section.file)
                               ? section.file
                               : data.directory + "/" + section.file;
        std::string why;
        entry.name = std::string(section.name(indexed));
        entry.line = indexed.line;
        if (entry_may_be_answered(path, entry.name, entry.file, why)) {
            return true;
        }
        if (++refusals <= LOGGED_REFUSALS) {
            log.write("left out of the answer: " + why);
        }
        return false;
    }

    void log_refusals() {
        if (refusals > LOGGED_REFUSALS) {
            log.write("left out of the answer: " + std::to_string(refusals - LOGGED_REFUSALS) +
                      " more entries");
        }
        refusals = 0;
    }

    // --- documents

    const Document* open_document_at(const std::string& physical) const {
        for (const auto& [uri, document] : documents) {
            if (document.path == physical) {
                return &document;
            }
        }
        return nullptr;
    }

    void did_open(const json& params) {
        const json& item = params.at("textDocument");
        std::string uri = text_of(item.at("uri"));
        Document document;
        if (std::optional<std::string> path = uri_path(uri)) {
            document.path = physical_path(*path);
        }
        document.text = text_of(item.at("text"));
        documents[uri] = std::move(document);
    }

    void did_change(const json& params) {
        std::string uri = text_of(params.at("textDocument").at("uri"));
        const json& changes = params.at("contentChanges");
        if (!changes.is_array() || changes.empty()) {
            throw ParamsError();
        }
        auto document = documents.find(uri);
        if (document == documents.end()) {
            return;
        }
        // The whole text each time (full synchronisation): the last one counts.
        document->second.text = text_of(changes.back().at("text"));
    }

    // The text and path of a document: the open one's, else its file's.
    bool document_text(const std::string& uri, std::string& path, std::string& text) {
        auto document = documents.find(uri);
        if (document != documents.end()) {
            path = document->second.path;
            text = document->second.text;
            return true;
        }
        std::optional<std::string> file = uri_path(uri);
        if (!file) {
            return false;
        }
        path = physical_path(*file);
        return read_file(path, text, MAX_DOCUMENT_FILE);
    }

    // --- textDocument/definition

    std::optional<json> definition(const json& params) {
        std::string uri = text_of(params.at("textDocument").at("uri"));
        const json& position = params.at("position");
        std::size_t line = count_of(position.at("line"));
        std::size_t character = count_of(position.at("character"));
        std::string path;
        std::string text;
        if (!document_text(uri, path, text) || path.empty()) {
            return json(nullptr);
        }
        std::string name = identifier_at(text, line, character, encoding);
        if (name.empty()) {
            return json(nullptr);
        }
        bool waiting_for_folder = false;
        std::shared_ptr<IndexData> data =
            index_of(choose_index(directory_of(path)), waiting_for_folder);
        if (waiting_for_folder) {
            return std::nullopt;
        }
        if (!data) {
            return json(nullptr);
        }
        json locations = json::array();
        for (EntryPlace place : data->entries_named(name)) {
            Answerable entry;
            if (answerable(*data, place, entry)) {
                locations.push_back(location_of(entry));
            }
        }
        log_refusals();
        if (locations.empty()) {
            return json(nullptr);
        }
        return locations;
    }

    // The location of an entry: on its name at the landing line, searched
    // in the open document's text when the client has the file open, else
    // in the file; the entry's line at column 0 when the name is not there.
    json location_of(const Answerable& entry) {
        std::string window;
        int first_line = 1;
        if (const Document* document = open_document_at(entry.file)) {
            window = document->text;
        } else if (entry.line >= 1) {
            platform::InputFile file;
            if (file.open(entry.file.c_str())) {
                ByteReader reader(file);
                window = read_landing_lines(reader, entry.line, first_line);
            }
        }
        json range;
        if (std::optional<LandingPlace> landing =
                find_landing_line(window, entry.name, entry.line, first_line)) {
            std::size_t row = static_cast<std::size_t>(landing->line - 1);
            std::string_view text =
                line_of(window, static_cast<std::size_t>(landing->line - first_line));
            range = range_json(row, column_of(text, landing->column, encoding), row,
                               column_of(text, landing->column + entry.name.size(), encoding));
        } else {
            std::size_t row = entry.line >= 1 ? static_cast<std::size_t>(entry.line - 1) : 0;
            range = range_json(row, 0, row, 0);
        }
        return json{{"uri", file_uri(entry.file)}, {"range", range}};
    }

    // --- workspace/symbol

    std::optional<json> workspace_symbol(const json& params) {
        std::string query = text_of(params.at("query"));
        // Each folder's index, in folder order, each index once.
        std::vector<std::shared_ptr<IndexData>> held;
        std::vector<const IndexData*> searched;
        bool waiting_for_folder = false;
        for (const std::string& folder : folders) {
            bool waits = false;
            std::shared_ptr<IndexData> data = index_of(choose_index(folder), waits);
            waiting_for_folder = waiting_for_folder || waits;
            if (data && std::find(searched.begin(), searched.end(), data.get()) == searched.end()) {
                searched.push_back(data.get());
                held.push_back(std::move(data));
            }
        }
        if (waiting_for_folder) {
            return std::nullopt;
        }
        json symbols = json::array();
        for (const SymbolCandidate& candidate :
             rank_symbols(query, searched, SYMBOL_CANDIDATES_PER_RANK)) {
            Answerable entry;
            if (!answerable(*searched[candidate.index], candidate.place, entry)) {
                continue;
            }
            std::size_t row = entry.line >= 1 ? static_cast<std::size_t>(entry.line - 1) : 0;
            symbols.push_back(
                json{{"name", entry.name},
                     {"kind", SYMBOL_KIND_FUNCTION},
                     {"location",
                      {{"uri", file_uri(entry.file)}, {"range", range_json(row, 0, row, 0)}}}});
            if (symbols.size() == MAX_SYMBOLS) {
                break;
            }
        }
        log_refusals();
        return symbols;
    }

    // --- textDocument/documentSymbol

    std::optional<json> document_symbol(const json& params) {
        std::string uri = text_of(params.at("textDocument").at("uri"));
        std::string path;
        std::string text;
        json symbols = json::array();
        if (!document_text(uri, path, text)) {
            return symbols;
        }
        IndexSection section = scan_text(path, text);
        for (const IndexedEntry& entry : section.entries) {
            std::string_view name = section.name(entry);
            std::size_t row = entry.line >= 1 ? static_cast<std::size_t>(entry.line - 1) : 0;
            std::string_view entry_text = line_of(text, row);
            json range =
                range_json(row, 0, row, column_of(entry_text, entry_text.size(), encoding));
            json selection = range_json(row, 0, row, 0);
            if (std::optional<LandingPlace> landing = find_landing_line(text, name, entry.line)) {
                std::size_t top = static_cast<std::size_t>(landing->line - 1);
                std::string_view landing_text = line_of(text, top);
                range["start"] = position_json(top, 0);
                selection =
                    range_json(top, column_of(landing_text, landing->column, encoding), top,
                               column_of(landing_text, landing->column + name.size(), encoding));
            }
            symbols.push_back(json{{"name", name},
                                   {"kind", SYMBOL_KIND_FUNCTION},
                                   {"range", range},
                                   {"selectionRange", selection}});
        }
        return symbols;
    }

    // --- textDocument/didSave

    void did_save(const json& params) {
        std::string uri = text_of(params.at("textDocument").at("uri"));
        std::string path;
        auto document = documents.find(uri);
        if (document != documents.end()) {
            path = document->second.path;
        } else if (std::optional<std::string> file = uri_path(uri)) {
            path = physical_path(*file);
        }
        if (path.empty()) {
            return;
        }
        IndexChoice choice = choose_index(directory_of(path));
        if (choice.kind == IndexChoice::FOLDER) {
            FolderJob& job = *jobs.at(choice.key);
            if (!job.ready) {
                job.saved.push_back(path);
            } else {
                update_in_memory(*job.ready, path);
            }
            return;
        }
        if (choice.kind != IndexChoice::FILE) {
            return;
        }
        std::shared_ptr<IndexData> data = index_file(choice.key, choice.above);
        if (!data || !update_in_memory(*data, path)) {
            return;
        }
        std::string message;
        if (!update_index_file(choice.key, path, message)) {
            log.write(message);
            log_to_client("defjump-lsp: " + message);
        }
    }

    // Scans the file at path (physical) again and puts its section in the
    // place of the one data holds for it; false when data holds none (it is
    // left as it is) or the file cannot be read.
    bool update_in_memory(IndexData& data, const std::string& path) {
        const std::string top = data.directory.empty() ? "/" : data.directory;
        std::string name =
            lies_in(path, top) && path != top ? path.substr(data.directory.size() + 1) : path;
        long found = data.find_section(name);
        if (found < 0 && name != path) {
            found = data.find_section(path);
            name = path;
        }
        if (found < 0) {
            return false;
        }
        IndexSection section;
        if (!scan_file(path, name, section)) {
            log.write("can't process " + text::shown(path));
            return false;
        }
        data.replace_section(std::move(section));
        return true;
    }

    // --- folders indexed in memory

    void start_folder_jobs() {
        std::string home = options.home.empty() ? std::string() : physical_path(options.home);
        for (const std::string& folder : folders) {
            if (find_trusted_index(folder)) {
                continue;
            }
            auto job = std::make_unique<FolderJob>();
            job->folder = folder;
            if (!options.index_folders || folder == "/" || folder == home) {
                log.write(text::shown(folder) +
                          " has no funcs.txt and is not indexed here (the top of the file "
                          "system, the home directory, or indexing is off)");
                job->ready = std::make_shared<IndexData>();
                job->done = true;
            } else {
                log.write(text::shown(folder) + " has no funcs.txt: indexing it in memory");
                FolderJob* running = job.get();
                job->thread = std::thread([this, running] { run_folder_job(*running); });
            }
            jobs[folder] = std::move(job);
        }
    }

    void run_folder_job(FolderJob& job) {
        job.scan = index_folder(job.folder, options.max_folder_files, stop_jobs, job.data);
        job.done = true;
        if (wake) {
            wake();
        }
    }

    // Takes in every finished folder's index, then answers the requests that
    // waited, in their order.
    void take_finished_folders() {
        for (auto& [folder, job] : jobs) {
            if (job->ready || !job->done) {
                continue;
            }
            if (job->thread.joinable()) {
                job->thread.join();
            }
            job->data.directory = folder == "/" ? std::string() : folder;
            job->data.build_name_table();
            log.write(text::shown(folder) + ": " + std::to_string(job->scan.files) +
                      " files indexed in memory, " + std::to_string(job->data.entry_count()) +
                      " entries" +
                      (job->scan.cut_short
                           ? "; stopped at " + std::to_string(options.max_folder_files) +
                                 " files, answering from those"
                           : ""));
            job->ready = std::make_shared<IndexData>(std::move(job->data));
            for (const std::string& path : job->saved) {
                update_in_memory(*job->ready, path);
            }
            job->saved.clear();
        }
        std::vector<WaitingRequest> still;
        std::vector<WaitingRequest> now = std::move(waiting);
        waiting.clear();
        for (WaitingRequest& request : now) {
            if (!run_request(request.id, request.method, request.params)) {
                still.push_back(std::move(request));
            }
        }
        waiting = std::move(still);
    }

    void wait_for_folders() {
        for (auto& [folder, job] : jobs) {
            if (job->thread.joinable()) {
                job->thread.join();
            }
        }
        take_finished_folders();
    }

    void stop_folder_jobs() {
        stop_jobs = true;
        for (auto& [folder, job] : jobs) {
            if (job->thread.joinable()) {
                job->thread.join();
            }
        }
    }
};

Server::Server(MessageWriter& out, Log& log, ServerOptions options, std::function<void()> wake)
    : state(std::make_unique<State>(out, log, std::move(options), std::move(wake))) {}

Server::~Server() {
    state->stop_folder_jobs();
}

void Server::handle(const std::string& body) {
    state->handle(body);
}

void Server::folders_changed() {
    state->take_finished_folders();
}

void Server::wait_for_folders() {
    state->wait_for_folders();
}

bool Server::ended() const {
    return state->phase == State::Phase::ENDED;
}

int Server::exit_status() const {
    return state->status;
}
