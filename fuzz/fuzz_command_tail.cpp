// Any command tail: the tokenizer must end, move forward with every word and
// give the words that the quoting rules make of the tail (checked against a
// plain restatement of those rules); the argument vector built from the tail
// (wildcards taken out, so that no directory is searched) must hold exactly
// those words; and the option scan must do what a plain restatement of the
// option grammar does: the help or the version for the first typed -h,
// --help or --version; else the file arguments in order, the letter a,
// j's number, and the usage text exactly when a group holds another letter or
// j has no decimal number of at least 1.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/arguments.h"
#include "builder/driver.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::require;

struct Word {
    std::string text;
    char quote;
    bool operator==(const Word&) const = default;
};

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_quote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

// The words of the tail: white space separates unquoted words; a quote opens
// a word that runs to the same quote (or the end), and what is glued behind
// the closing quote is lost.
std::vector<Word> reference_words(const std::string& tail) {
    std::vector<Word> words;
    size_t i = 0;
    for (;;) {
        while (i < tail.size() && is_white(tail[i])) {
            ++i;
        }
        if (i == tail.size()) {
            return words;
        }
        Word word{"", 0};
        if (is_quote(tail[i])) {
            word.quote = tail[i++];
            while (i < tail.size() && tail[i] != word.quote) {
                word.text += tail[i++];
            }
            if (i < tail.size()) {
                ++i;
                while (i < tail.size() && !is_white(tail[i])) {
                    ++i;
                }
            }
        } else {
            while (i < tail.size() && !is_white(tail[i])) {
                word.text += tail[i++];
            }
        }
        words.push_back(word);
    }
}

std::vector<Word> tokenized_words(const std::string& tail) {
    std::vector<Word> words;
    size_t position = 0;
    std::string word;
    char quote_char = 'x';
    for (;;) {
        size_t before = position;
        int result = next_token(tail, position, word, quote_char);
        require(result == 0 || result == 1, "next_token result is 0 or 1");
        require(position <= tail.size(), "position stays within the tail");
        if (result == 0) {
            require(position == tail.size(), "no word only at the end of the tail");
            require(word.empty(), "no word leaves the word empty");
            return words;
        }
        require(position > before, "every word moves the position on");
        words.push_back({word, quote_char});
        require(words.size() <= tail.size(), "no more words than characters");
    }
}

// j's number, as the grammar has it: decimal digits only, at least 1, more
// than 64 counting as 64; 0 when it is none.
int reference_jobs(const std::string& value) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    size_t first = value.find_first_not_of('0');
    if (first == std::string::npos) {
        return 0;
    }
    return value.size() - first > 2 ? 64 : std::min(std::stoi(value.substr(first)), 64);
}

void check_option_scan(const std::vector<Argument>& arguments) {
    std::optional<Options> options = scan_options(arguments);
    for (const Argument& argument : arguments) {
        if (argument.text == "-h" || argument.text == "--help" || argument.text == "--version") {
            Options::Ask ask =
                argument.text == "--version" ? Options::Ask::VERSION : Options::Ask::HELP;
            require(options.has_value() && options->ask == ask,
                    "the first -h, --help or --version asks for its text");
            return;
        }
    }
    std::vector<std::string> files;
    bool usage = false;
    bool any_append = false;
    bool any_update = false;
    int jobs = 0;
    for (size_t i = 0; i < arguments.size() && !usage; ++i) {
        const std::string& entry = arguments[i].text;
        if (entry.empty() || entry[0] != '-') {
            files.push_back(entry);
            continue;
        }
        size_t j_at = entry.find('j', 1);
        std::string letters =
            entry.substr(1, j_at == std::string::npos ? std::string::npos : j_at - 1);
        usage = letters.find_first_not_of("au") != std::string::npos;
        any_append = any_append || letters.find('a') != std::string::npos;
        any_update = any_update || letters.find('u') != std::string::npos;
        if (!usage && j_at != std::string::npos) {
            std::string value = entry.substr(j_at + 1);
            if (value.empty() && i + 1 < arguments.size()) {
                value = arguments[++i].text;
            }
            jobs = reference_jobs(value);
            usage = jobs == 0;
        }
    }
    usage = usage || (any_append && any_update);
    if (usage) {
        require(!options,
                "a wrong letter, a j without its number or a with u asks for the usage text");
        return;
    }
    require(options.has_value() && options->ask == Options::Ask::RUN,
            "only a wrong letter, a j without its number or a with u asks for the usage text");
    require(options->files.size() == files.size(),
            "as many file arguments as words that are no options");
    for (size_t i = 0; i < files.size(); ++i) {
        require(options->files[i].text == files[i], "the file arguments in their order");
    }
    require(options->append == any_append, "append set by the letter a");
    require(options->update == any_update, "update set by the letter u");
    require(options->jobs == jobs, "j's number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string tail(reinterpret_cast<const char*>(data), size);
    std::vector<Word> words = tokenized_words(tail);
    std::vector<Word> expected = reference_words(tail);
    require(words == expected, "words of the tail", fuzz::printable(tail));

    // Without wildcards no word is searched for, so the vector is the words.
    std::string plain = tail;
    for (char& c : plain) {
        if (c == '*' || c == '?' || c == '[') {
            c = '.';
        }
    }
    std::vector<Argument> arguments = expand_arguments(plain);
    std::vector<Word> plain_words = reference_words(plain);
    require(arguments.size() == plain_words.size(), "one entry per word");
    for (size_t i = 0; i < plain_words.size(); ++i) {
        require(arguments[i].text == plain_words[i].text && !arguments[i].from_wildcard,
                "entry is the word as typed");
    }

    check_option_scan(arguments);
    // Without wildcards the words as typed are the same words.
    std::optional<Options> options = scan_options(arguments);
    require(
        asks_for_update(plain) == (options && options->ask == Options::Ask::RUN && options->update),
        "the update is told from the words as typed");
    return 0;
}
