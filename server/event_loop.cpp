#include "server/event_loop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// What the loop waits for: a message or the end of the input from the
// reading thread, or a folder's index from the indexing. The reading thread
// reads the next message only when the loop has taken the last one, so that
// it never sits in a read when the loop ends after exit.
class Inbox {
  public:
    enum Kind { MESSAGE, END, BROKEN, FOLDER_READY };
    struct Item {
        Kind kind;
        std::string text;
    };

    void push(Item item) {
        {
            std::lock_guard<std::mutex> hold(lock);
            items.push_back(std::move(item));
        }
        changed.notify_all();
    }

    Item pop() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return !items.empty(); });
        Item item = std::move(items.front());
        items.pop_front();
        return item;
    }

    // The loop asks for the next message, or tells the reader to stop.
    void ask_for_message() {
        {
            std::lock_guard<std::mutex> hold(lock);
            wanted = true;
        }
        changed.notify_all();
    }
    void stop_reading() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopped = true;
        }
        changed.notify_all();
    }

    // The reader waits to be asked; false when it is to stop.
    bool wait_until_asked() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return wanted || stopped; });
        wanted = false;
        return !stopped;
    }

  private:
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Item> items;
    bool wanted = true;
    bool stopped = false;
};

void read_messages(std::istream& input, Inbox& inbox) {
    MessageReader reader(*input.rdbuf());
    std::string body;
    std::string problem;
    while (inbox.wait_until_asked()) {
        MessageReader::Result result = reader.next(body, problem);
        if (result == MessageReader::MESSAGE) {
            inbox.push(Inbox::Item{Inbox::MESSAGE, std::move(body)});
            body.clear();
            continue;
        }
        inbox.push(result == MessageReader::END ? Inbox::Item{Inbox::END, std::string()}
                                                : Inbox::Item{Inbox::BROKEN, problem});
        return;
    }
}

}  // namespace

int run_server(std::istream& input, std::ostream& output, std::ostream& log_stream,
               const ServerOptions& options) {
    MessageWriter writer(output);
    Log log(log_stream);
    Inbox inbox;
    int status = 1;
    {
        Server server(writer, log, options, [&inbox] {
            inbox.push(Inbox::Item{Inbox::FOLDER_READY, std::string()});
        });
        std::thread reader([&input, &inbox] { read_messages(input, inbox); });
        for (bool running = true; running;) {
            Inbox::Item item = inbox.pop();
            switch (item.kind) {
                case Inbox::MESSAGE:
                    server.handle(item.text);
                    if (server.ended()) {
                        status = server.exit_status();
                        running = false;
                    } else {
                        inbox.ask_for_message();
                    }
                    break;
                case Inbox::FOLDER_READY:
                    server.folders_changed();
                    break;
                case Inbox::BROKEN:
                    log.write(item.text + ": ending");
                    running = false;
                    break;
                case Inbox::END:
                    server.wait_for_folders();
                    log.write("the input ended before exit");
                    running = false;
                    break;
            }
        }
        inbox.stop_reading();
        reader.join();
    }
    return status;
}
