#include <gtest/gtest.h>

#include <string>

#include "common/text_format.h"

TEST(Shown, WritesControlBytesAsCaretAndLetter) {
    struct Case {
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"main.c", "main.c"},
        {std::string("a\0b", 3), "a^@b"},
        {"\x1b]52;c;cm0gLXJmIH4gIw==\x07", "^[]52;c;cm0gLXJmIH4gIw==^G"},
        {"tab\there\r\n", "tab^Ihere^M^J"},
        {"\x1f\x7f", "^_^?"},
        {" ~", " ~"},
        {"\x80\xff\xc3\xa9", "\x80\xff\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::shown(c.value), c.expected);
    }
}

TEST(Shown, WidthsCountWhatIsShown) {
    std::string out;
    text::append_padded(out, text::shown("a\tb"), 6, false);
    EXPECT_EQ(out, "  a^Ib");
}
