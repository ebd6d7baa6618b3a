#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "builder/driver.h"
#include "builder/parallel_scan.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// What one file of a list gives the index: its section as the index file's
// writer writes it, the warning for its lost text, or "can't process".
struct Result {
    std::string section;
    std::string warning;
    bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Result& r) {
    return out << testing::PrintToString(r.section) << " " << testing::PrintToString(r.warning);
}

const Result CANNOT_PROCESS{"", "can't process"};

// The file scanned on the writer's own thread, straight into the index.
Result scanned_here(const std::string& name) {
    LostText lost;
    int status = 0;
    std::string section = bytes_written([&](std::FILE* file) {
        SectionWriter writer(file);
        status = process_file(name, writer, lost);
    });
    if (status != 0) {
        return CANNOT_PROCESS;
    }
    return {section, lost_text_warning(name, lost)};
}

// What the writer makes of the next file that the threads scanned, as the
// driver does.
Result taken_from(ParallelScan& scan, const std::string& name) {
    const ScannedFile& scanned = scan.next();
    switch (scanned.outcome) {
        case ScannedFile::Outcome::SCANNED:
            return {bytes_written([&](std::FILE* file) {
                        SectionWriter writer(file);
                        scanned.section.write_to(name, writer);
                    }),
                    lost_text_warning(name, scanned.lost)};
        case ScannedFile::Outcome::TOO_MANY_ENTRIES:
            return scanned_here(name);
        case ScannedFile::Outcome::CANNOT_PROCESS:
            return CANNOT_PROCESS;
        case ScannedFile::Outcome::OUT_OF_MEMORY:
            break;
    }
    return {"", "out of memory"};
}

class ParallelScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = std::filesystem::current_path();
        root = std::filesystem::temp_directory_path() /
               ("xref-scan-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::filesystem::current_path(root);
    }
    void TearDown() override {
        std::filesystem::current_path(saved);
        std::filesystem::remove_all(root);
    }

    void add(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
        files.push_back({name, false});
    }

    std::filesystem::path saved;
    std::filesystem::path root;
    std::vector<Argument> files;
};

// Every kind of file, and more files than the ring of slots holds, so that
// the slots are taken again and the workers wait for room: each file's
// result comes in the list's order, the same as from one thread.
TEST_F(ParallelScanTest, GivesEachFileAsOneThreadDoesInTheOrderOfTheList) {
    std::string many;
    for (int i = 0; i < 100000; ++i) {
        many += "int f" + std::to_string(i) + "(void) {}\n";
    }
    std::filesystem::create_directory("dir.c");
    for (int i = 0; i < 2500; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        if (i == 17) {
            // A section past the gathering's share at 8 threads and more:
            // the writer scans the file again.
            add(name, many);
            continue;
        }
        switch (i % 500) {
            case 7:
                add(name, "int open(void) {\n  /* never closed\n");
                break;
            case 11:
                files.push_back({"missing" + std::to_string(i) + ".c", false});
                break;
            case 13:
                files.push_back({"dir.c", false});
                break;
            default:
                add(name, "static int a" + std::to_string(i) + " = 1;\nint g" + std::to_string(i) +
                              "(int x)\n{\n  return x;\n}\n" + std::string(i % 37 * 50, ' ') +
                              "void h(void) {}\n");
        }
    }
    std::vector<Result> expected;
    for (const Argument& file : files) {
        expected.push_back(scanned_here(file.text));
    }
    for (int threads : {1, 2, 8, 64}) {
        ParallelScan scan(files, threads);
        for (size_t i = 0; i < files.size(); ++i) {
            ASSERT_EQ(taken_from(scan, files[i].text), expected[i])
                << files[i].text << " on " << threads << " threads";
        }
    }
}

// The writer stops at a file (one that cannot be processed): the workers
// end the files they have, and the scan ends without waiting for the rest.
TEST_F(ParallelScanTest, StopsWhereTheWriterStops) {
    for (int i = 0; i < 3000; ++i) {
        add("f" + std::to_string(i) + ".c", "int f(void) {}\n");
    }
    for (int taken : {0, 1, 5, 1500}) {
        ParallelScan scan(files, 8);
        for (int i = 0; i < taken; ++i) {
            EXPECT_EQ(taken_from(scan, files[static_cast<size_t>(i)].text),
                      scanned_here(files[static_cast<size_t>(i)].text));
        }
    }
}

TEST(GatheredSection, DropsItsEntriesPastItsLimit) {
    GatheredSection section(64);
    section.write_entry("first", 1);
    section.write_entry("second", 20);
    EXPECT_FALSE(section.too_long());
    EXPECT_EQ(bytes_written([&](std::FILE* file) {
                  SectionWriter writer(file);
                  section.write_to("a.c", writer);
              }),
              bytes_written([](std::FILE* file) {
                  SectionWriter writer(file);
                  writer.write_heading("a.c");
                  writer.write_entry("first", 1);
                  writer.write_entry("second", 20);
                  writer.write_terminator();
              }));
    section.write_entry(std::string(40, 'x'), 3);
    EXPECT_TRUE(section.too_long());
    EXPECT_EQ(section.size(), 0u);
    section.write_entry("y", 4);
    EXPECT_TRUE(section.too_long());
    EXPECT_EQ(section.size(), 0u);
}

TEST(ScanThreads, FollowsTheOptionTheProcessorsAndTheFiles) {
    const int online = std::min(platform::online_processors(), MAX_JOBS);
    EXPECT_EQ(scan_threads(0, 1000), platform::scans_on_threads() ? online : 1);
    EXPECT_EQ(scan_threads(1, 1000), 1);
    EXPECT_EQ(scan_threads(64, 1000), platform::scans_on_threads() ? 64 : 1);
    EXPECT_EQ(scan_threads(8, 3), platform::scans_on_threads() ? 3 : 1);
    EXPECT_EQ(scan_threads(8, 1), 1);
    EXPECT_EQ(scan_threads(0, 0), 1);
}

TEST(SearchThreads, AreTheScansAsFarAsTheTypedWordsTell) {
    const int scans = scan_threads(0, MAX_JOBS);
    struct Case {
        const char* tail;
        int threads;
    };
    const Case cases[] = {
        {"**/*.c", scans},
        {"-j 1 **/*.c", 1},
        {"**/*.c -aj1", 1},
        {"**/*.c -j3", scan_threads(3, MAX_JOBS)},
        {"**/*.c '-j' 99", scan_threads(99, MAX_JOBS)},
        // Runs that the typed words do not tell: -j takes the next word,
        // which a search gives; and runs that show a text.
        {"-j **/*.c", 1},
        {"-j **/[1] **/*.c 4", 1},
        {"-x **/*.c", 1},
        {"-h **/*.c", 1},
        {"--version", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search_threads(c.tail), c.threads) << c.tail;
    }
}

}  // namespace
