// The language server's state and its answers: the lifecycle of a session
// (initialize, shutdown, exit), the dispatch of each message to its method,
// the open documents, the workspace folders and the indexes they use.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/log.h"
#include "server/message_stream.h"

struct ServerOptions {
    // Whether folders without an index are indexed in memory in the
    // background; off, they are answered from nothing.
    bool index_folders = true;
    std::size_t max_folder_files = 200000;
    // The user's home directory, which is never indexed whole ("" for none).
    std::string home;
};

class Server {
  public:
    // wake is called from a background indexing thread when a folder's
    // index is ready; the caller's loop then calls folders_changed() from
    // its own thread.
    Server(MessageWriter& out, Log& log, ServerOptions options,
           std::function<void()> wake = nullptr);
    ~Server();  // stops the background indexing and waits for it
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Handles one message body and writes what it answers.
    void handle(const std::string& body);

    // Takes in the folders whose indexing has finished and answers the
    // requests that waited for them.
    void folders_changed();

    // Waits for every folder's indexing, then does what folders_changed does.
    void wait_for_folders();

    // True once exit arrived; the status the program ends with then.
    bool ended() const;
    int exit_status() const;

  private:
    struct State;
    std::unique_ptr<State> state;
};
