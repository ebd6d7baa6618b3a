// Stands in for an editor: appends its arguments, one per line behind a
// "argv[N]=" label, to editor-argv.txt in the current directory, and exits
// with the status named in FAKE_EDITOR_STATUS (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    std::FILE* log = std::fopen("editor-argv.txt", "ab");
    if (log == nullptr) {
        return 99;
    }
    for (int i = 0; i < argc; ++i) {
        std::fprintf(log, "argv[%d]=%s\n", i, argv[i]);
    }
    std::fclose(log);
    const char* status = std::getenv("FAKE_EDITOR_STATUS");
    return status != nullptr ? std::atoi(status) : 0;
}
