// A directory of its own for each test that needs a file system: made fresh
// under the system's temporary directory (or another base), named after the
// test that makes it and a random number, so that no two tests and no two
// runs at once (another build's tests, say) share one, and removed with
// everything in it when it goes out of scope, whatever rights a test took
// away on the way.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

class ScratchDirectory {
  public:
    explicit ScratchDirectory(
        const std::string& label,
        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        static int count = 0;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::canonical(base) /
               ("xref-" + label + "-" +
                (test != nullptr ? std::string(test->name()) : std::string("none")) + "-" +
                std::to_string(std::random_device{}()) + "-" + std::to_string(++count));
        remove();
        std::filesystem::create_directories(root);
    }
    ~ScratchDirectory() { remove(); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }

  private:
    // Gives the owner every right on everything below first, so that a file
    // or directory a test made read-only goes too.
    void remove() const {
        std::error_code ignored;
        if (!std::filesystem::exists(std::filesystem::symlink_status(root, ignored))) {
            return;
        }
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
};

// A test fixture whose scratch directory is the current directory while the
// test runs; the current directory before it is put back at the end.
class ScratchDirectoryTest : public testing::Test {
  protected:
    explicit ScratchDirectoryTest(const std::string& label) : label(label) {}

    void SetUp() override {
        saved = std::filesystem::current_path();
        scratch.emplace(label);
        std::filesystem::current_path(scratch->path());
    }
    void TearDown() override {
        std::filesystem::current_path(saved);
        scratch.reset();
    }

    const std::filesystem::path& root() const { return scratch->path(); }

  private:
    std::string label;
    std::filesystem::path saved;
    std::optional<ScratchDirectory> scratch;
};
