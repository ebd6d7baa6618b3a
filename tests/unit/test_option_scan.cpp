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

// The option words as the command line gives them, and what the scan makes of
// them: the text asked for, or the run's options and its file arguments.
TEST(ScanOptions, OptionWords) {
    using Ask = Options::Ask;
    struct Case {
        std::vector<std::string> words;
        bool usage_error;  // the usage text, status 1
        Ask ask;
        bool append;
        int jobs;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        // -h, --help and --version wherever they stand, before any other
        // word: the first of them counts.
        {{"-h"}, false, Ask::HELP, false, 0, {}},
        {{"--help"}, false, Ask::HELP, false, 0, {}},
        {{"--version"}, false, Ask::VERSION, false, 0, {}},
        {{"a.c", "-x", "--help"}, false, Ask::HELP, false, 0, {}},
        {{"-j", "--version"}, false, Ask::VERSION, false, 0, {}},
        {{"--version", "-h"}, false, Ask::VERSION, false, 0, {}},
        {{"-h", "--version"}, false, Ask::HELP, false, 0, {}},
        // Only the whole word: in a group h is an unknown letter.
        {{"-ah", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-help", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"--versions"}, true, Ask::RUN, false, 0, {}},
        {{"--", "a.c"}, true, Ask::RUN, false, 0, {}},
        // Groups: a, and j with its number from the rest of the group or
        // from the next word.
        {{"-a", "a.c"}, false, Ask::RUN, true, 0, {"a.c"}},
        {{"-j8", "a.c"}, false, Ask::RUN, false, 8, {"a.c"}},
        {{"-j", "8", "a.c"}, false, Ask::RUN, false, 8, {"a.c"}},
        {{"a.c", "-aj", "2"}, false, Ask::RUN, true, 2, {"a.c"}},
        {{"-aj1", "a.c"}, false, Ask::RUN, true, 1, {"a.c"}},
        {{"-j64", "a.c"}, false, Ask::RUN, false, 64, {"a.c"}},
        {{"-j65", "a.c"}, false, Ask::RUN, false, 64, {"a.c"}},
        {{"-j007", "a.c"}, false, Ask::RUN, false, 7, {"a.c"}},
        {{"-j99999999999999999999999", "a.c"}, false, Ask::RUN, false, 64, {"a.c"}},
        {{"-j2", "-j3", "a.c"}, false, Ask::RUN, false, 3, {"a.c"}},
        // j's number: missing, not decimal, or 0.
        {{"a.c", "-j"}, true, Ask::RUN, false, 0, {}},
        {{"-j0", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-j", "0", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-j", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-j-1", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-j+2", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-j 2", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-ja", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-j8a", "a.c"}, true, Ask::RUN, false, 0, {}},
        {{"-j", "", "a.c"}, true, Ask::RUN, false, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<Argument> arguments;
        for (const std::string& word : c.words) {
            arguments.push_back({word, false});
        }
        std::optional<Options> options = scan_options(arguments);
        const std::string label = testing::PrintToString(c.words);
        ASSERT_EQ(!options, c.usage_error) << label;
        if (!options) {
            continue;
        }
        EXPECT_EQ(options->ask, c.ask) << label;
        if (c.ask != Ask::RUN) {
            continue;
        }
        std::vector<std::string> files;
        for (const Argument& file : options->files) {
            files.push_back(file.text);
        }
        EXPECT_EQ(options->append, c.append) << label;
        EXPECT_EQ(options->jobs, c.jobs) << label;
        EXPECT_EQ(files, c.files) << label;
    }
}

// The letter u asks for the update, alone or with j, anywhere on the line;
// with a it is no command line that runs. An update may name no file.
TEST(ScanOptions, TheLetterUAsksForTheUpdate) {
    struct Case {
        std::vector<std::string> words;
        bool usage_error;
        int jobs;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"-u"}, false, 0, {}},
        {{"-u", "a.c", "b.c"}, false, 0, {"a.c", "b.c"}},
        {{"a.c", "-u"}, false, 0, {"a.c"}},
        {{"-uu", "-", "a.c"}, false, 0, {"a.c"}},
        {{"-uj2", "a.c"}, false, 2, {"a.c"}},
        {{"-ju", "a.c"}, true, 0, {}},
        {{"-au", "a.c"}, true, 0, {}},
        {{"-u", "a.c", "-a"}, true, 0, {}},
        {{"-U", "a.c"}, true, 0, {}},
        {{"-ux"}, true, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<Argument> arguments;
        for (const std::string& word : c.words) {
            arguments.push_back({word, false});
        }
        std::optional<Options> options = scan_options(arguments);
        const std::string label = testing::PrintToString(c.words);
        ASSERT_EQ(!options, c.usage_error) << label;
        if (!options) {
            continue;
        }
        std::vector<std::string> files;
        for (const Argument& file : options->files) {
            files.push_back(file.text);
        }
        EXPECT_TRUE(options->update) << label;
        EXPECT_FALSE(options->append) << label;
        EXPECT_EQ(options->jobs, c.jobs) << label;
        EXPECT_EQ(files, c.files) << label;
    }
    EXPECT_FALSE(scan_options({{"-a", false}, {"a.c", false}})->update);
}

// The update is told from the words before any wildcard is expanded; a
// wildcard word is then a file argument whatever it begins with, and the help
// and the version come first as always.
TEST(ScanOptions, TheUpdateIsToldFromTheWordsAsTyped) {
    EXPECT_TRUE(asks_for_update("-u '**/*.c'"));
    EXPECT_TRUE(asks_for_update("-u"));
    EXPECT_TRUE(asks_for_update("-*.c -u"));
    EXPECT_FALSE(asks_for_update("'-*.c' -u"));  // typed in quotes: an option group
    EXPECT_FALSE(asks_for_update("-u --help"));
    EXPECT_FALSE(asks_for_update("-u -a a.c"));
    EXPECT_FALSE(asks_for_update("-a a.c"));
    EXPECT_FALSE(asks_for_update("a.c"));
    std::vector<Argument> words = unexpanded_arguments("-u '*.c' *.c -x?.c");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_FALSE(words[1].from_wildcard);
    EXPECT_TRUE(words[2].from_wildcard);
    EXPECT_TRUE(words[3].from_wildcard);
}

TEST(ScanOptions, NamesThatAWildcardProducedAreNeverTheHelpOrTheVersion) {
    std::vector<Argument> arguments{{"-h", true}, {"--version", true}, {"--help", true}};
    std::optional<Options> options = scan_options(arguments);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->ask, Options::Ask::RUN);
    EXPECT_EQ(options->files.size(), 3u);
}

TEST(ScanOptions, OnlyOptionsLeaveNoFileArgument) {
    EXPECT_EQ(scan({}).n, 0);
    EXPECT_EQ(scan({"-a", "-"}).n, 0);
}

}  // namespace
