#include "builder/arguments.h"

#include "builder/recognizer.h"
#include "index/index_format.h"
#include "index/text_format.h"
#include "platform/platform.h"

namespace {

bool is_quote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

void lowercase(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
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
    if (is_quote(tail[position])) {
        quote_char = tail[position++];
        size_t close = tail.find(quote_char, position);
        if (close == std::string::npos) {
            word = tail.substr(position);
            position = tail.size();
            return 1;
        }
        word = tail.substr(position, close - position);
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

int expand_pattern(const std::string& word, std::vector<std::string>& arguments) {
    if (word.find_first_of("*?") == std::string::npos) {
        return 0;
    }
    int n = 0;
    platform::FileSearch search;
    for (bool first = true; search.find_file(word, first); first = false) {
        std::string joined = search.name();
        if (platform::lowercase_file_names()) {
            lowercase(joined);
        }
        if (!index_can_hold(joined)) {
            platform::write_err(text::shown(joined) +
                                ": warning: left out; funcs.txt can't hold this file name\r\n");
            continue;
        }
        arguments.push_back(joined);
        ++n;
    }
    return n;
}

std::vector<std::string> expand_arguments(const std::string& tail, const std::string& program,
                                          std::vector<bool>& found_by_wildcard) {
    std::vector<std::string> arguments;
    arguments.push_back(program);
    found_by_wildcard.assign(1, false);
    size_t position = 0;
    std::string word;
    char quote_char = 0;
    while (next_token(tail, position, word, quote_char) != 0) {
        int found = quote_char == 0 ? expand_pattern(word, arguments) : 0;
        if (found == 0) {
            arguments.push_back(word);
        }
        found_by_wildcard.resize(arguments.size(), found != 0);
    }
    return arguments;
}

std::vector<std::string> expand_arguments(const std::string& tail, const std::string& program) {
    std::vector<bool> found_by_wildcard;
    return expand_arguments(tail, program, found_by_wildcard);
}
