// Starts a program on a command line that nothing has requoted: argv[1] names
// the program, argv[2] is its command tail, handed to exec_program as it
// stands. Wine builds a Windows program's command line from the Linux argv
// and quotes every argument that holds a blank; started through this program,
// the tested program reads the tail exactly as a user would have typed it.
// Ends with the started program's exit status.
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        platform::write_err("usage: start_with_tail PROGRAM TAIL\r\n");
        return 125;
    }
    platform::exec_program(argv[1], argv[2]);
    platform::write_err("start_with_tail: cannot start the program\r\n");
    return 126;
}
