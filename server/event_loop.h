// The server's main loop: messages read from the input by a thread of their
// own, one at a time, and handled in the loop's thread, between the wake-ups
// of the background indexing.
#pragma once

#include <istream>
#include <ostream>

#include "server/server.h"

// Runs the server until exit, the end of the input or a broken message, and
// returns the exit status: exit's (0 after shutdown, else 1), or 1. At the
// end of the input the requests that wait for a folder's index are answered
// first.
int run_server(std::istream& input, std::ostream& output, std::ostream& log_stream,
               const ServerOptions& options);
