/*
 * Cuts the raw command tail into words and turns them into arguments. Both public expansions call
 * next_token from position 0 until it returns 0, and use the quote it reports to keep quoted words
 * from counting as wildcards. expand_arguments then lets expand_pattern append the matching files,
 * while unexpanded_arguments only marks the wildcard words and starts no search.
 */
#include "builder/arguments.h"

#include <string_view>

#include "builder/char_class.h"
#include "common/text_format.h"
#include "index/index_format.h"
#include "platform/platform.h"

namespace {

bool is_quote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

}  // namespace

int next_token(const std::string& tail, size_t& position, std::string& word, char& quote_char) {
    word.clear();
    quote_char = 0;
    while (position < tail.size() && is_white_space(static_cast<unsigned char>(tail[position]))) {
        ++position;
    }
    if (position == tail.size()) {
        return 0;
    }
    // A quote counts only as the first character of a word: a"b c" gives the two words a"b and c".
    // No escape exists, so a quoted word cannot contain its own quote character.
    if (is_quote(tail[position])) {
        quote_char = tail[position++];
        size_t close = tail.find(quote_char, position);
        if (close == std::string::npos) {
            // Without a closing quote the word is the whole rest of the tail, blanks included.
            word = tail.substr(position);
            position = tail.size();
            return 1;
        }
        word = tail.substr(position, close - position);
        // After 'a b'c d the word is a b, the c is passed over, and the next call takes d. A pair
        // of quotes with nothing between them still returns 1, with an empty word.
        position = close + 1;
        // Whatever is glued to the closing quote is lost.
        while (position < tail.size() &&
               !is_white_space(static_cast<unsigned char>(tail[position]))) {
            ++position;
        }
        return 1;
    }
    while (position < tail.size() && !is_white_space(static_cast<unsigned char>(tail[position]))) {
        word += tail[position++];
    }
    return 1;
}

namespace {

// Where a warning names a file or directory: as the console shows it, a name
// too long to open cut to its first 200 bytes.
constexpr std::size_t LONG_NAME_SHOWN = 200;

void warn_left_out(const std::string& name, std::string_view reason) {
    platform::write_err(text::shown(name) + ": warning: left out; " + std::string(reason) +
                        std::string(platform::text_line_end()));
}

// Appends to arguments the files that the wildcard word names; returns how
// many it added: 0 when the word is no wildcard (platform::is_wildcard_word)
// or nothing matched (or every match was left out).
int expand_pattern(const std::string& word, std::vector<Argument>& arguments, int threads) {
    if (!platform::is_wildcard_word(word)) {
        return 0;
    }
    int n = 0;
    platform::FileSearch search(threads);
    for (bool first = true;; first = false) {
        platform::FileSearch::Step step = search.find_file(word, first);
        if (step == platform::FileSearch::END) {
            break;
        }
        const std::string& name = search.name();
        if (step == platform::FileSearch::UNREADABLE_DIRECTORY) {
            warn_left_out(name, "can't read this directory");
            continue;
        }
        if (step == platform::FileSearch::NAME_TOO_LONG) {
            warn_left_out(name.substr(0, LONG_NAME_SHOWN), "the name is too long");
            continue;
        }
        if (!index_can_hold(name)) {
            platform::write_err(text::shown(name) +
                                ": warning: left out; funcs.txt can't hold this file name" +
                                std::string(platform::text_line_end()));
            continue;
        }
        // Marked true so that scan_options takes a matched name such as -a.c for a file. Names
        // left out above are not counted, which lets the caller tell that nothing was added.
        arguments.push_back({name, true});
        ++n;
    }
    return n;
}

}  // namespace

std::vector<Argument> expand_arguments(const std::string& tail, int threads) {
    std::vector<Argument> arguments;
    size_t position = 0;
    std::string word;
    char quote_char = 0;
    while (next_token(tail, position, word, quote_char) != 0) {
        // The order matters: a quoted word never starts a search, and a search that succeeds has
        // already appended its files. With a.c and b.c present, '*.c' *.c gives the word *.c, then
        // a.c and b.c.
        if (quote_char != 0 || expand_pattern(word, arguments, threads) == 0) {
            arguments.push_back({word, false});
        }
    }
    return arguments;
}

std::vector<Argument> unexpanded_arguments(const std::string& tail) {
    std::vector<Argument> arguments;
    size_t position = 0;
    std::string word;
    char quote_char = 0;
    while (next_token(tail, position, word, quote_char) != 0) {
        // search_threads runs scan_options over this list to learn the value of -j before a search
        // begins.
        arguments.push_back({word, quote_char == 0 && platform::is_wildcard_word(word)});
    }
    return arguments;
}
