// Any pattern against any name. The matcher must answer 0 or 1, answer 0
// whenever it reports a missing ']', and report that only for a pattern that
// holds a '[' without a ']' behind it. For patterns of at most 30 characters
// whose every '[' has a ']' behind it (they can never reach the cap of 31
// positions) the answer must equal that of the plain backtracking matcher
// below; for longer patterns the cap can only lose matches, so a match must
// also be one for the backtracking matcher. A name that does not begin with
// the pattern's literal text in front of its first wildcard must be refused
// without a message (the finder passes such names over).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "finder/matcher.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::require;

// The members of the class whose '[' stands at p and whose ']' at q, read
// off its text in two steps. First the text behind the '[' (and behind a '~'
// that negates the class) is cut into items: a '\\' takes the character behind
// it as an item of its own, escaped, unless the ']' stands behind it; every
// other character is an item. Then the members are the union of the items:
// an unescaped '-' whose neighbours in the pattern are no '[' in front and no
// ']' behind stands for the range of unsigned bytes between them, every other
// item for its character.
std::bitset<256> class_members(const std::string& pattern, size_t p, size_t q) {
    struct Item {
        size_t at;
        bool escaped;
    };
    std::vector<Item> items;
    for (size_t s = pattern[p + 1] == '~' ? p + 2 : p + 1; s < q; ++s) {
        if (pattern[s] == '\\' && s + 1 < q) {
            items.push_back({++s, true});
        } else {
            items.push_back({s, false});
        }
    }
    std::bitset<256> members;
    for (const Item& item : items) {
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(pattern[at]); };
        if (!item.escaped && pattern[item.at] == '-' && pattern[item.at - 1] != '[' &&
            pattern[item.at + 1] != ']') {
            for (unsigned c = byte(item.at - 1); c <= byte(item.at + 1); ++c) {
                members.set(c);
            }
        } else {
            members.set(byte(item.at));
        }
    }
    return members;
}

bool class_matches(const std::string& pattern, size_t p, size_t q, unsigned char c) {
    return class_members(pattern, p, q)[c] != (pattern[p + 1] == '~');
}

// Backtracking over (pattern offset, name offset), remembered so that star
// runs cost no more than the table's size.
class Backtracking {
  public:
    Backtracking(const std::string& pattern, const std::string& name)
        : pattern(pattern), name(name), memo((pattern.size() + 1) * (name.size() + 1), -1) {}

    bool matches(size_t p, size_t n) {
        signed char& known = memo[p * (name.size() + 1) + n];
        if (known < 0) {
            known = decide(p, n) ? 1 : 0;
        }
        return known == 1;
    }

  private:
    bool decide(size_t p, size_t n) {
        if (p == pattern.size()) {
            return n == name.size();
        }
        bool name_left = n < name.size();
        unsigned char c = name_left ? static_cast<unsigned char>(name[n]) : 0;
        switch (pattern[p]) {
            case '*':
                return matches(p + 1, n) || (name_left && matches(p, n + 1));
            case '?':
                return name_left && matches(p + 1, n + 1);
            case '[': {
                size_t q = pattern.find(']', p + 1);
                return name_left && class_matches(pattern, p, q, c) && matches(q + 1, n + 1);
            }
            case '\\':
                return p + 1 < pattern.size() && name_left &&
                       static_cast<unsigned char>(pattern[p + 1]) == c && matches(p + 2, n + 1);
            default:
                return name_left && static_cast<unsigned char>(pattern[p]) == c &&
                       matches(p + 1, n + 1);
        }
    }

    const std::string& pattern;
    const std::string& name;
    std::vector<signed char> memo;
};

// Whether some '[' of the pattern has no ']' anywhere behind it.
bool has_unclosed_bracket(const std::string& pattern) {
    size_t last_open = pattern.rfind('[');
    return last_open != std::string::npos && pattern.find(']', last_open) == std::string::npos;
}

std::string c_string(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string pattern = c_string(input.ConsumeRandomLengthString(256));
    // Names in an index line hold fewer than 256 bytes.
    std::string name = c_string(input.ConsumeRemainingBytesAsString()).substr(0, 255);

    bool missing_bracket = true;
    int result = match_name(pattern.c_str(), name.c_str(), missing_bracket);
    require(result == 0 || result == 1, "answer is 0 or 1");
    std::string detail = "pattern " + fuzz::printable(pattern) + ", name " + fuzz::printable(name);
    // The finder passes over names that do not begin with the pattern's text
    // in front of its first '*', '?', '[' or '\': the matcher must turn such
    // a name down, and without a message.
    size_t literal_prefix = std::min(pattern.find_first_of("*?[\\"), pattern.size());
    if (name.compare(0, literal_prefix, pattern, 0, literal_prefix) != 0) {
        require(result == 0 && !missing_bracket, "a name without the literal prefix is refused",
                detail);
    }
    if (missing_bracket) {
        require(result == 0, "a missing ']' answers 0", detail);
        require(has_unclosed_bracket(pattern), "missing ']' only for an unclosed '['", detail);
        return 0;
    }
    if (has_unclosed_bracket(pattern)) {
        return 0;
    }
    bool expected = Backtracking(pattern, name).matches(0, 0);
    if (pattern.size() <= 30) {
        require(result == (expected ? 1 : 0), "answer of the backtracking matcher",
                detail + ": " + std::to_string(result) + " instead of " + (expected ? "1" : "0"));
    } else if (result == 1) {
        require(expected, "a match within the cap is a match", detail);
    }
    return 0;
}
