// Micro-benchmarks: the filter chain on in-memory text of one kind each
// (MB/s of source), the whole scan of a file's text with its index records,
// the index reader, and the wildcard matcher (names per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "builder/filter_chain.h"
#include "builder/recognizer.h"
#include "finder/matcher.h"
#include "index/index_format.h"
#include "index/index_reader.h"
#include "index/index_writer.h"

namespace {

constexpr std::size_t TEXT_SIZE = 1 << 20;

// Repeats piece up to TEXT_SIZE bytes.
std::string repeated(const std::string& piece) {
    std::string text;
    while (text.size() < TEXT_SIZE) {
        text += piece;
    }
    return text;
}

const std::string& plain_code() {
    static const std::string text = repeated(
        "extern int counter_value;\ntypedef unsigned long word_t;\n"
        "static int table_size, entry_count;\nint compute(int a, char *b);\n");
    return text;
}

const std::string& long_comments() {
    static const std::string text = repeated(
        "/*\n * The caller must hold the lock before walking the list; every entry\n"
        " * is freed once its count drops to zero. Returns an error when full.\n */\n");
    return text;
}

const std::string& long_strings() {
    static const std::string text = repeated(
        "\"the caller must hold the lock before walking the list: %d entries\\n\"\n"
        "'x' \"every entry is freed \\\"once\\\" its count drops to zero\"\n");
    return text;
}

const std::string& deep_blocks() {
    static const std::string text = repeated(
        "int f(int a)\n{\n\tif (a) {\n\t\twhile (a--) {\n\t\t\tfor (i = 0; i < a; i++) {\n"
        "\t\t\t\tsum += table[i] * (a - i) / 2;\n\t\t\t}\n\t\t}\n\t}\n\treturn sum;\n}\n");
    return text;
}

// Pulls every code of text from the top of the chain.
void run_chain(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        ByteReader reader(text);
        SourceStream stream(reader);
        int codes = 0;
        while (skip_initializers(stream) != CH_EOF) {
            ++codes;
        }
        benchmark::DoNotOptimize(codes);
        benchmark::DoNotOptimize(stream.current_line());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void BM_ChainPlainCode(benchmark::State& state) {
    run_chain(state, plain_code());
}
void BM_ChainLongComments(benchmark::State& state) {
    run_chain(state, long_comments());
}
void BM_ChainLongStrings(benchmark::State& state) {
    run_chain(state, long_strings());
}
void BM_ChainDeepBlocks(benchmark::State& state) {
    run_chain(state, deep_blocks());
}
BENCHMARK(BM_ChainPlainCode);
BENCHMARK(BM_ChainLongComments);
BENCHMARK(BM_ChainLongStrings);
BENCHMARK(BM_ChainDeepBlocks);

// The recognizer over the chain, index records written to a scratch file.
void BM_ScanDefinitions(benchmark::State& state) {
    const std::string& text = deep_blocks();
    std::FILE* index = std::tmpfile();
    for (auto _ : state) {
        std::rewind(index);
        ByteReader reader(text);
        SectionWriter section(index);
        benchmark::DoNotOptimize(scan_definitions(reader, section));
        section.write_terminator();
    }
    std::fclose(index);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ScanDefinitions);

// The index reader over 100,000 entry lines in memory (lines per second):
// every entry, and only those that begin with "fn_77_", as defjump reads for
// a pattern with that literal beginning.
const std::string& large_index() {
    static const std::string text = [] {
        std::string made;
        for (int s = 0; s < 100; ++s) {
            made += "\r\nsrc" + std::to_string(s) + ".c:";
            for (int i = 0; i < 1000; ++i) {
                std::string name = "fn_" + std::to_string(s) + "_" + std::to_string(i);
                made += "\r\n\t" + name + std::string(25 - name.size(), ' ');
                std::string number = std::to_string(i + 1);
                made += std::string(4 - number.size(), ' ') + number;
            }
            made += ";\r\n";
        }
        return made;
    }();
    return text;
}

void run_section_reader(benchmark::State& state, std::string_view prefix) {
    const std::string& index = large_index();
    for (auto _ : state) {
        ByteReader reader(index);
        SectionReader sections(reader);
        sections.keep_names_beginning_with(prefix);
        IndexEntry entry;
        while (sections.next_entry(entry) == SectionReader::ENTRY) {
            benchmark::DoNotOptimize(entry);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100000);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(index.size()));
}

void BM_SectionReader(benchmark::State& state) {
    run_section_reader(state, "");
}
void BM_SectionReaderWithPrefix(benchmark::State& state) {
    run_section_reader(state, "fn_77_");
}
BENCHMARK(BM_SectionReader);
BENCHMARK(BM_SectionReaderWithPrefix);

// Names of the form fn_S_I, as in the benchmark's large index.
const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> made;
        for (int s = 0; s < 100; ++s) {
            for (int i = 0; i < 100; ++i) {
                made.push_back("fn_" + std::to_string(s) + "_" + std::to_string(i));
            }
        }
        return made;
    }();
    return list;
}

void run_matcher(benchmark::State& state, const char* pattern) {
    const std::vector<std::string>& list = names();
    for (auto _ : state) {
        int matched = 0;
        for (const std::string& name : list) {
            matched += match_pattern(pattern, name.c_str());
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(list.size()));
}

void BM_MatcherExactName(benchmark::State& state) {
    run_matcher(state, "fn_77_76");
}
void BM_MatcherStar(benchmark::State& state) {
    run_matcher(state, "fn_77_7*");
}
void BM_MatcherLeadingStar(benchmark::State& state) {
    run_matcher(state, "*7_76");
}
void BM_MatcherClass(benchmark::State& state) {
    run_matcher(state, "fn_7[0-9]_[~0-5]6");
}
BENCHMARK(BM_MatcherExactName);
BENCHMARK(BM_MatcherStar);
BENCHMARK(BM_MatcherLeadingStar);
BENCHMARK(BM_MatcherClass);

}  // namespace

BENCHMARK_MAIN();
