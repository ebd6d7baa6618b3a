// What the console shows of a name: control bytes as ^X, bytes of 0x80 and
// above as cat -v shows them unless they make a character the console shows
// as one, and the marks that turn the text's direction as <U+XXXX>.
#include <gtest/gtest.h>

#include <string>

#include "common/text_format.h"

namespace {

struct Case {
    std::string value;
    std::string utf8;   // shown on a UTF-8 console
    std::string other;  // shown on any other
};

TEST(Shown, WritesControlAndHighBytesAsCatVDoes) {
    const Case cases[] = {
        {"main.c", "main.c", "main.c"},
        {std::string("a\0b", 3), "a^@b", "a^@b"},
        {"\x1b]52;c;cm0gLXJmIH4gIw==\x07", "^[]52;c;cm0gLXJmIH4gIw==^G",
         "^[]52;c;cm0gLXJmIH4gIw==^G"},
        {"tab\there\r\n", "tab^Ihere^M^J", "tab^Ihere^M^J"},
        {"\x1f\x7f", "^_^?", "^_^?"},
        {" ~", " ~", " ~"},
        // Bytes of no character: cat -v's M- forms.
        {"\x80\xff", "M-^@M-^?", "M-^@\xff"},
        {"\x9b"
         "2J",
         "M-^[2J", "M-^[2J"},
        {"\xa0\xc3", "M- M-C", "\xa0\xc3"},
        // UTF-8: a character of U+00A0 or above stands; C1 controls (C2 80
        // ... C2 9F) do not, byte by byte.
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
        {"\xc2\x80\xc2\x9b", "M-BM-^@M-BM-^[", "\xc2M-^@\xc2M-^["},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80",
         "\xe2M-^B\xac \xf0M-^_M-^XM-^@"},
        // Not valid: overlong forms, surrogates, beyond U+10FFFF, cut short.
        {"\xc0\xaf", "M-@M-/", "\xc0\xaf"},
        {"\xe0\x80\xaf", "M-`M-^@M-/", "\xe0M-^@\xaf"},
        {"\xed\xa0\x80", "M-mM- M-^@", "\xed\xa0M-^@"},
        {"\xf4\x90\x80\x80", "M-tM-^PM-^@M-^@", "\xf4M-^PM-^@M-^@"},
        {"a\xe2\x82", "aM-bM-^B", "a\xe2M-^B"},
        // The marks and overrides of the text's direction.
        {"a\xe2\x80\x8e"
         "b\xe2\x80\x8f",
         "a<U+200E>b<U+200F>", "a\xe2M-^@M-^Nb\xe2M-^@M-^O"},
        {"\xe2\x80\xaa\xe2\x80\xae", "<U+202A><U+202E>", "\xe2M-^@\xaa\xe2M-^@\xae"},
        {"\xe2\x81\xa6\xe2\x81\xa9", "<U+2066><U+2069>", "\xe2M-^A\xa6\xe2M-^A\xa9"},
        {"\xe2\x80\xa9\xe2\x81\xa5", "\xe2\x80\xa9\xe2\x81\xa5", "\xe2M-^@\xa9\xe2M-^A\xa5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::shown(c.value, true), c.utf8) << testing::PrintToString(c.value);
        EXPECT_EQ(text::shown(c.value, false), c.other) << testing::PrintToString(c.value);
    }
}

TEST(Shown, WidthsCountWhatIsShown) {
    std::string out;
    text::append_padded(out, text::shown("a\tb", true), 6, false);
    EXPECT_EQ(out, "  a^Ib");
}

}  // namespace
