#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/driver.h"

namespace {

struct Scan {
    int n;
    bool append;
    std::vector<std::string> files;
};

// The option scan of typed words; n is -1 when the usage text is due.
Scan scan(const std::vector<std::string>& words, const std::vector<bool>& found_by_wildcard = {}) {
    std::vector<Argument> arguments;
    for (size_t i = 0; i < words.size(); ++i) {
        arguments.push_back({words[i], i < found_by_wildcard.size() && found_by_wildcard[i]});
    }
    std::optional<Options> options = scan_options(arguments);
    if (!options) {
        return {-1, false, {}};
    }
    std::vector<std::string> files;
    for (const Argument& file : options->files) {
        files.push_back(file.text);
    }
    return {static_cast<int>(files.size()), options->append, files};
}

TEST(ScanOptions, MovesFileArgumentsDownInTheirOrder) {
    Scan result = scan({"-a", "b.c", "-", "a.c", "-aa", "c.c"});
    EXPECT_EQ(result.n, 3);
    EXPECT_TRUE(result.append);
    EXPECT_EQ(result.files, (std::vector<std::string>{"b.c", "a.c", "c.c"}));
}

TEST(ScanOptions, OptionBehindTheNamesAppliesToTheRun) {
    Scan result = scan({"main.c", "-a"});
    EXPECT_EQ(result.n, 1);
    EXPECT_TRUE(result.append);
}

TEST(ScanOptions, WithoutTheLetterNothingIsAppended) {
    Scan result = scan({"main.c", "-", ""});
    EXPECT_EQ(result.n, 2);
    EXPECT_FALSE(result.append);
    EXPECT_EQ(result.files, (std::vector<std::string>{"main.c", ""}));
}

TEST(ScanOptions, AnyOtherLetterAsksForTheUsageText) {
    EXPECT_EQ(scan({"-A", "main.c"}).n, -1);
    EXPECT_EQ(scan({"main.c", "-ax"}).n, -1);
    EXPECT_EQ(scan({"-a", "-*.c"}).n, -1);
}

TEST(ScanOptions, NamesThatAWildcardProducedAreFileArgumentsWhateverTheyBeginWith) {
    Scan result =
        scan({"-old.c", "-a", "-", "-x", "main.c", "-a"}, {true, true, true, true, true, false});
    EXPECT_EQ(result.n, 5);
    EXPECT_TRUE(result.append);  // from the typed -a behind the names
    EXPECT_EQ(result.files, (std::vector<std::string>{"-old.c", "-a", "-", "-x", "main.c"}));

    EXPECT_EQ(scan({"-old.c", "a.c"}, {false, true}).n, -1);
}

TEST(ScanOptions, OnlyOptionsLeaveNoFileArgument) {
    EXPECT_EQ(scan({}).n, 0);
    EXPECT_EQ(scan({"-a", "-"}).n, 0);
}

}  // namespace
