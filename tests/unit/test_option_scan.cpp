#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/driver.h"

namespace {

struct Scan {
    int n;
    bool append;
    std::vector<std::string> files;
};

Scan scan(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "mkxref");
    Scan result{0, false, {}};
    result.n = scan_options(arguments, result.append);
    for (int i = 1; i <= result.n; ++i) {
        result.files.push_back(arguments[static_cast<size_t>(i)]);
    }
    return result;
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
    std::vector<std::string> arguments = {"mkxref", "-old.c", "-a", "-", "-x", "main.c", "-a"};
    const std::vector<bool> found_by_wildcard = {false, true, true, true, true, true, false};
    bool append = false;
    EXPECT_EQ(scan_options(arguments, append, found_by_wildcard), 5);
    EXPECT_TRUE(append);  // from the typed -a behind the names
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.begin() + 6),
              (std::vector<std::string>{"-old.c", "-a", "-", "-x", "main.c"}));

    std::vector<std::string> typed = {"mkxref", "-old.c", "a.c"};
    append = false;
    EXPECT_EQ(scan_options(typed, append, {false, false, true}), -1);
}

TEST(ScanOptions, OnlyOptionsLeaveNoFileArgument) {
    EXPECT_EQ(scan({}).n, 0);
    EXPECT_EQ(scan({"-a", "-"}).n, 0);
}

}  // namespace
