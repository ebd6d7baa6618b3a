#include <gtest/gtest.h>

#include <string>

#include "platform/name_pattern.h"

namespace {

TEST(NamePattern, WhatMakesAWordAWildcard) {
    struct Case {
        const char* word;
        bool wildcard;
    };
    const Case cases[] = {
        {"main.c", false},    {"*.c", true},      {"a?.c", true},  {"*.[ch]", true},
        {"a[1].c", true},     {"x]y[", false},    {"a[.c", false}, {"[]", true},
        {"src/[ab]/x", true}, {"a\\[b].c", true}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::holds_name_wildcard(c.word), c.wildcard) << c.word;
    }
}

TEST(NamePattern, Classes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.[ch]", "a.c", true},
        {"*.[ch]", "a.h", true},
        {"*.[ch]", "a.o", false},
        {"*.[ch]", "a.ch", false},
        {"*.[ch]", "a.", false},
        // Ranges of unsigned bytes.
        {"f[0-9].c", "f7.c", true},
        {"f[0-9].c", "fa.c", false},
        {"f[a-cx-z].c", "fy.c", true},
        {"f[a-cx-z].c", "fd.c", false},
        {"f[\x80-\xff].c", "f\xe9.c", true},
        {"f[\x80-\xff].c", "fe.c", false},
        {"f[z-a].c", "fm.c", false},
        // Negation with '!' or '^'.
        {"f[!0-9].c", "fa.c", true},
        {"f[!0-9].c", "f1.c", false},
        {"f[^ch]", "fo", true},
        {"f[^ch]", "fc", false},
        // A ']' first (or first behind the negation) is a member.
        {"f[]]", "f]", true},
        {"f[]a]", "fa", true},
        {"f[!]]", "fx", true},
        {"f[!]]", "f]", false},
        // A '-' first or last is a member.
        {"f[-a]", "f-", true},
        {"f[a-]", "f-", true},
        {"f[a-]", "fb", false},
        {"f[!-]", "f-", false},
        // No escapes, no named classes.
        {"f[\\]]", "f\\]", true},
        {"f[\\]]", "f]", false},
        {"f[\\]", "f\\", true},
        {"f[[:alpha:]]", "f:]", true},
        {"f[[:alpha:]]", "fa", false},
        // A '[' with no ']' behind its first member is an ordinary byte.
        {"f[a", "f[a", true},
        {"f[a", "fa", false},
        {"f[]", "f[]", true},
        {"f[!]", "f[!]", true},
        {"a]", "a]", true},
        // With stars and '?'.
        {"*[0-9]*", "abc5def", true},
        {"*[0-9]*", "abcdef", false},
        {"?[ab]?", "xay", true},
        {"?[ab]?", "xcy", false},
        {"*[!.]", "a.c", true},
        {"*[!.]", "a.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::name_matches(c.pattern, c.name), c.matches)
            << c.pattern << " against " << c.name;
    }
}

}  // namespace
