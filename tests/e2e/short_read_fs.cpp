// A file system for the tests that gives short reads, as network and
// user-space file systems may: a read-only pass-through (FUSE 3) of a source
// directory whose reads return fewer bytes than asked, between 1 and 4,096,
// chosen by the offset, and never more than the file holds. Files are opened
// with direct I/O, so that the kernel hands each short read to the program
// as it is instead of filling its page cache in whole pages.
//
//   short_read_fs SOURCE_DIRECTORY MOUNT_POINT [FUSE options, e.g. -f]
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string source_root;

std::string source_path(const char* path) {
    return source_root + path;
}

int get_attributes(const char* path, struct stat* info, fuse_file_info*) {
    return lstat(source_path(path).c_str(), info) == 0 ? 0 : -errno;
}

int read_link(const char* path, char* buffer, size_t size) {
    ssize_t length = readlink(source_path(path).c_str(), buffer, size - 1);
    if (length < 0) {
        return -errno;
    }
    buffer[length] = '\0';
    return 0;
}

int read_directory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                   fuse_readdir_flags) {
    DIR* directory = opendir(source_path(path).c_str());
    if (directory == nullptr) {
        return -errno;
    }
    while (const dirent* entry = readdir(directory)) {
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    closedir(directory);
    return 0;
}

int open_file(const char* path, fuse_file_info* file) {
    if ((file->flags & O_ACCMODE) != O_RDONLY) {
        return -EROFS;
    }
    int descriptor = open(source_path(path).c_str(), O_RDONLY);
    if (descriptor < 0) {
        return -errno;
    }
    file->fh = static_cast<uint64_t>(descriptor);
    file->direct_io = 1;
    return 0;
}

// At most 1 to 4,096 bytes a read, by the offset.
int read_file(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    size_t most = 1 + static_cast<size_t>((offset * 7919) % 4096);
    ssize_t count = pread(static_cast<int>(file->fh), buffer, size < most ? size : most, offset);
    return count < 0 ? -errno : static_cast<int>(count);
}

int release_file(const char*, fuse_file_info* file) {
    close(static_cast<int>(file->fh));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: short_read_fs SOURCE_DIRECTORY MOUNT_POINT [options]\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (realpath(argv[1], resolved) == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    source_root = resolved;
    fuse_operations operations{};
    operations.getattr = get_attributes;
    operations.readlink = read_link;
    operations.readdir = read_directory;
    operations.open = open_file;
    operations.read = read_file;
    operations.release = release_file;
    // FUSE takes the program name, the mount point and the options.
    std::vector<char*> arguments = {argv[0]};
    for (int i = 2; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    std::string read_only = "-oro";
    arguments.push_back(read_only.data());
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
