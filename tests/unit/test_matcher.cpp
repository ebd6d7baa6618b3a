#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finder/matcher.h"
#include "platform/platform.h"

namespace {

struct Case {
    std::string pattern;
    std::string name;
    int result;
    bool missing_bracket;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        bool missing_bracket = true;
        int result = match_name(c.pattern.c_str(), c.name.c_str(), missing_bracket);
        EXPECT_EQ(result, c.result) << "pattern " << testing::PrintToString(c.pattern) << " name "
                                    << testing::PrintToString(c.name);
        EXPECT_EQ(missing_bracket, c.missing_bracket)
            << "pattern " << testing::PrintToString(c.pattern) << " name "
            << testing::PrintToString(c.name);
    }
}

// A pattern made of the pair "?*" repeated count times.
std::string question_stars(int count) {
    std::string pattern;
    for (int i = 0; i < count; ++i) {
        pattern += "?*";
    }
    return pattern;
}

TEST(MatchName, StarsQuestionMarksAndLiterals) {
    expect_cases({
        {"", "", 1, false},
        {"", "a", 0, false},
        {"*", "", 1, false},
        {"***", "", 1, false},
        {"?", "", 0, false},
        {"a", "", 0, false},
        {"*", "parse_args", 1, false},
        {"***", "parse_args", 1, false},
        {"a*b", "ab", 1, false},
        {"a*b", "aXbYb", 1, false},
        {"a*b", "aXbY", 0, false},
        {"a**b", "ab", 1, false},
        {"a**b", "axxb", 1, false},
        {"*a*", "banana", 1, false},
        {"*a", "ban", 0, false},
        {"?*?", "ab", 1, false},
        {"?*?", "a", 0, false},
        {"?", "ab", 0, false},
        {"pars*", "parse_args", 1, false},
        {"pars*", "xparse_args", 0, false},
        {"main", "main", 1, false},
        {"main", "mains", 0, false},
        {"main", "mai", 0, false},
        {"Foo", "foo", 0, false},
        {"]", "]", 1, false},
        {"a]~-", "a]~-", 1, false},
    });
}

TEST(MatchName, ClassesRangesAndNegation) {
    std::vector<Case> cases;
    for (const char* name : {"x1", "x2", "x3", "x4", "x5", "x8"}) {
        cases.push_back({"x[1-58]", name, 1, false});
    }
    for (const char* name : {"x6", "x7", "x9", "x58", "x", "x-"}) {
        cases.push_back({"x[1-58]", name, 0, false});
    }
    std::vector<Case> more = {
        {"[a-]", "a", 1, false},
        {"[a-]", "-", 1, false},
        {"[a-]", "b", 0, false},
        {"[-a]", "a", 1, false},
        {"[-a]", "-", 1, false},
        {"[-a]", "b", 0, false},
        {"[z-a]", "z", 1, false},
        {"[z-a]", "a", 1, false},
        {"[z-a]", "m", 0, false},
        {"[~a-c]", "a", 0, false},
        {"[~a-c]", "b", 0, false},
        {"[~a-c]", "c", 0, false},
        {"[~a-c]", "d", 1, false},
        {"[~a-c]", "~", 1, false},
        {"[~a-c]", "dd", 0, false},
        {"[~a-c]", "", 0, false},
        {"[~-z]", "z", 0, false},
        {"[~-z]", "~", 1, false},
        {"[~-z]", "-", 1, false},
        {"[~-z]", "a", 1, false},
        {"[a[-z]", "a", 1, false},
        {"[a[-z]", "[", 1, false},
        {"[a[-z]", "-", 1, false},
        {"[a[-z]", "z", 1, false},
        {"[a[-z]", "b", 0, false},
        {"[a\\-c]", "a", 1, false},
        {"[a\\-c]", "-", 1, false},
        {"[a\\-c]", "c", 1, false},
        {"[a\\-c]", "b", 0, false},
        {"[a\\-c]", "\\", 0, false},
        {"[]", "", 0, false},
        {"[]", "]", 0, false},
        {"[]", "a", 0, false},
        {"[]]", "]", 0, false},
        {"[]]", "]]", 0, false},
        {"[~]", "a", 1, false},
        {"[~]", "]", 1, false},
        {"[~]", "", 0, false},
        {"[~]", "ab", 0, false},
        {"[~~]", "~", 0, false},
        {"[~~]", "a", 1, false},
        {"[a~]", "~", 1, false},
        {"[a~]", "b", 0, false},
        {"[?*]", "*", 1, false},
        {"[?*]", "a", 0, false},
        {"[a-cx-z]*", "b", 1, false},
        {"[a-cx-z]*", "yes", 1, false},
        {"[a-cx-z]*", "no", 0, false},
        {"*[Ii]nit*", "do_Init", 1, false},
        {"*[Ii]nit*", "initialize", 1, false},
        {"*[Ii]nit*", "unit", 0, false},
        // A '\' right in front of the closing ']' is a plain member.
        {"[\\]", "\\", 1, false},
        {"[\\]", "]", 0, false},
        {"[a\\]", "a", 1, false},
        {"[a\\]", "\\", 1, false},
        {"[\\]]", "\\]", 1, false},
        {"[\\]]", "]", 0, false},
        {"[~\\]", "\\", 0, false},
        {"[~\\]", "a", 1, false},
        // Bytes compare unsigned: 128 and above lie above every 7-bit character.
        {"[a-z]", "\xe9", 0, false},
        {"[a-\xff]", "\xe9", 1, false},
        {"[\x80-\xff]", "a", 0, false},
        {"[\x80-\xff]", "\x80", 1, false},
        {"[~a-z]", "\xe9", 1, false},
        {"[\xe9]", "\xe9", 1, false},
        {"\xe9t\xe9", "\xe9t\xe9", 1, false},
        {"?", "\xff", 1, false},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    expect_cases(cases);
}

TEST(MatchName, Escapes) {
    expect_cases({
        {"\\*", "*", 1, false},
        {"\\*", "a", 0, false},
        {"\\*", "", 0, false},
        {"\\*", "\\*", 0, false},
        {"\\\\", "\\", 1, false},
        {"\\\\", "\\\\", 0, false},
        {"\\?", "?", 1, false},
        {"\\?", "a", 0, false},
        {"\\[", "[", 1, false},
        {"a\\[b", "a[b", 1, false},
        {"\\a", "a", 1, false},
        {"a\\", "a", 0, false},
        {"a\\", "a\\", 0, false},
        {"\\", "", 0, false},
        {"\\", "\\", 0, false},
        {"*\\*", "abc*", 1, false},
        {"*\\*", "abc", 0, false},
    });
}

TEST(MatchName, UnclosedClassFailsOnlyWhenAStepReachesIt) {
    expect_cases({
        {"abc[", "abcd", 0, true},
        {"abc[", "abc", 0, false},
        {"abc[", "abd", 0, false},
        {"abc[", "", 0, false},
        {"a*[b", "ab", 0, true},
        {"[", "a", 0, true},
        {"[", "", 0, false},
        {"a[", "b", 0, false},
        {"*[", "a", 0, true},
        {"[a]*[", "a", 0, false},
        {"[a]*[", "ab", 0, true},
        {"[a]*[", "bb", 0, false},
        {"[~", "x", 0, true},
        {"x[a-", "xa", 0, true},
        // Only the first ']' closes a class, so a later '[' can be unclosed.
        {"[a][b", "ab", 0, true},
    });
}

TEST(MatchName, ClosureKeepsAtMostMaxPositions) {
    ASSERT_EQ(MAX_POSITIONS, 31);
    const std::string name16(16, 'n');
    const std::string name31(31, 'n');
    const std::string name40(40, 'n');
    expect_cases({
        // Needs at most 30 positions at a time.
        {question_stars(15), name16, 1, false},
        {question_stars(15), name40, 1, false},
        {question_stars(15), std::string(14, 'n'), 0, false},
        // Needs exactly 31, the pattern end being the last of them.
        {question_stars(15) + "?", name16, 1, false},
        {question_stars(15) + "?", name40, 1, false},
        // Would need 32 once 16 characters are read: the highest positions
        // are dropped and the pattern end is never reached again.
        {question_stars(16), name16, 0, false},
        {question_stars(16), name40, 0, false},
        {question_stars(31), name31, 0, false},
        {question_stars(31), name40, 0, false},
        // A literal run behind a star keeps one position per character read:
        // the star, the run's 29 characters and the pattern end just fit.
        {"*" + std::string(29, 'n'), name40, 1, false},
        {"*" + std::string(30, 'n'), name40, 0, false},
    });
}

TEST(MatchName, PatternsAndNamesOfAnyLength) {
    const std::string long_name(200, 'f');
    expect_cases({
        {long_name, long_name, 1, false},
        {long_name, long_name + "f", 0, false},
        {std::string(100, 'f') + "*", long_name, 1, false},
        {std::string(100, 'f') + "*g", std::string(199, 'f') + "g", 1, false},
        {std::string(150, '?') + "*[f]", long_name, 1, false},
        {std::string(201, '?'), long_name, 0, false},
    });
}

// A plain backtracking matcher for patterns of '*', '?', '\' and literals.
bool reference_match(const char* pattern, const char* name) {
    if (*pattern == '\0') {
        return *name == '\0';
    }
    if (*pattern == '*') {
        return reference_match(pattern + 1, name) ||
               (*name != '\0' && reference_match(pattern, name + 1));
    }
    if (*name == '\0') {
        return false;
    }
    if (*pattern == '?') {
        return reference_match(pattern + 1, name + 1);
    }
    if (*pattern == '\\') {
        return pattern[1] != '\0' && pattern[1] == *name && reference_match(pattern + 2, name + 1);
    }
    return *pattern == *name && reference_match(pattern + 1, name + 1);
}

// Every text of up to max_length characters over alphabet.
std::vector<std::string> all_texts(const std::string& alphabet, size_t max_length) {
    std::vector<std::string> texts = {""};
    for (size_t start = 0; start < texts.size(); ++start) {
        if (texts[start].size() == max_length) {
            continue;
        }
        for (char c : alphabet) {
            texts.push_back(texts[start] + c);
        }
    }
    return texts;
}

TEST(MatchName, AgreesWithBacktrackingOnEveryShortPattern) {
    const std::vector<std::string> patterns = all_texts("ab*?\\", 5);
    const std::vector<std::string> names = all_texts("ab*\\", 4);
    int disagreements = 0;
    for (const std::string& pattern : patterns) {
        for (const std::string& name : names) {
            bool missing_bracket = false;
            int result = match_name(pattern.c_str(), name.c_str(), missing_bracket);
            int expected = reference_match(pattern.c_str(), name.c_str()) ? 1 : 0;
            if (result != expected && ++disagreements <= 10) {
                ADD_FAILURE() << "pattern " << testing::PrintToString(pattern) << " name "
                              << testing::PrintToString(name) << ": " << result << ", expected "
                              << expected;
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(MatchPattern, WritesMissingBracketOncePerCallThatReachesIt) {
    const std::string MISSING_BRACKET = "missing ]" + std::string(platform::text_line_end());
    struct MessageCase {
        std::string pattern;
        std::string name;
        int result;
        std::string stderr_text;
    };
    const MessageCase cases[] = {
        {"abc[", "abcd", 0, MISSING_BRACKET},
        {"a*[b", "ab", 0, MISSING_BRACKET},
        {"a*[b", "abbb", 0, MISSING_BRACKET},
        {"abc[", "abc", 0, ""},
        {"abc[", "abd", 0, ""},
        {"a*b", "aXb", 1, ""},
    };
    for (const MessageCase& c : cases) {
        testing::internal::CaptureStderr();
        int result = match_pattern(c.pattern.c_str(), c.name.c_str());
        std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.pattern << " " << c.name;
        EXPECT_EQ(written, c.stderr_text) << c.pattern << " " << c.name;
    }
}

}  // namespace

namespace {

TEST(LiteralBeginning, EndsAtTheFirstElementThatIsNoLiteral) {
    const std::pair<const char*, const char*> cases[] = {
        {"parse_*", "parse_"}, {"a?b", "a"}, {"ab[cd]", "ab"},
        {"a\\*b", "a"},        {"*x", ""},   {"[x]", ""},
        {"plain", "plain"},    {"", ""},     {"a]~-b*", "a]~-b"},
    };
    for (const auto& [pattern, beginning] : cases) {
        EXPECT_EQ(literal_beginning(pattern), beginning) << pattern;
    }
}

}  // namespace
