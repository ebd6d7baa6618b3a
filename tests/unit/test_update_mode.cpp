// The update of an index: which sections stay byte for byte, which are
// scanned anew in their place, which are added and which go, what the console
// says, and that every refusal and failure leaves the index as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/old_index.h"
#include "builder/update_mode.h"
#include "tests/reference/reference_index.h"
#include "tests/unit/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using reference::section_bytes;

// Binary mode keeps CR LF as it is on every platform, which the byte comparisons need. A file that
// cannot be opened reads as the empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
    // A bare name such as "a.c" has an empty parent path, which names no directory to create, so
    // "." stands in for it.
    fs::create_directories(path.parent_path().empty() ? "." : path.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the caller goes on. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The section mkxref writes for a file that defines the functions named,
// one a line from line 1.
std::string scanned(const std::string& heading, const std::vector<std::string>& names) {
    std::vector<reference::IndexEntry> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries.push_back({names[i], heading, static_cast<std::int32_t>(i + 1)});
    }
    return section_bytes(heading, entries);
}

// A source file that defines the functions named, one a line.
void write_source(const fs::path& path, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += "int " + name + "(void) { return 0; }\n";
    }
    write_file(path, text);
}

// What one update gave back, with all the text it sent to each stream joined in order.
struct Outcome {
    int status;
    bool changed;
    std::string out;
    std::string err;
};

class UpdateIndex : public ScratchDirectoryTest {
  protected:
    UpdateIndex() : ScratchDirectoryTest("update") {}

    // The last field tells a name the user typed from one a wildcard found. It matters when there
    // is no such file: a typed name must then have a section to remove, or the update fails.
    static UpdateFile typed(const std::string& name) { return {name, name, true}; }
    static UpdateFile found(const std::string& name) { return {name, name, false}; }

    // The request is taken by value, so filling in the default index path leaves the caller's copy
    // unchanged, and a test can alter it and run it again.
    Outcome update(UpdateRequest request) {
        if (request.index_path.empty()) {
            request.index_path = "funcs.txt";
        }
        Outcome outcome{};
        UpdateOutput output;
        // Both functions write into outcome by reference, so it must live until update_index
        // returns.
        output.out = [&](std::string_view text) { outcome.out += text; };
        output.err = [&](std::string_view text) { outcome.err += text; };
        UpdateResult result = update_index(request, output);
        // The texts as the POSIX console ends their lines; the Windows
        // console's CR LF and its "can't process" without a line end are
        // told apart by the golden cases of that build.
        for (std::string* text : {&outcome.out, &outcome.err}) {
            for (std::size_t at = text->find("\r\n"); at != std::string::npos;
                 at = text->find("\r\n", at)) {
                // Only the CR goes; the position then holds the LF, and the search continues from
                // there.
                text->erase(at, 1);
            }
            if (text->starts_with("can't process ") && !text->ends_with("\n")) {
                *text += '\n';
            }
        }
        outcome.status = result.status;
        outcome.changed = result.changed;
        return outcome;
    }
};

TEST_F(UpdateIndex, ScansTheFilesNamedInTheirPlacesAndKeepsTheRestByteForByte) {
    write_source("a.c", {"a"});
    write_source("b.c", {"b_new", "b_too"});
    write_source("c.c", {"c"});
    write_source("new.c", {"fresh"});
    // Sections as another hand may have left them: LF line ends, blank lines,
    // a name padded otherwise; each stays as it is.
    const std::string kept_a = "\n\na.c:\n\told 7;\n";
    const std::string kept_c = "\r\nc.c:\r\n  \tc 1;  \r\n";
    write_file("funcs.txt", kept_a + scanned("b.c", {"b_old"}) + kept_c + "\r\n\r\n");

    UpdateRequest request;
    // b.c is named twice, once typed and once found, and counts once: the progress lines say "of 2
    // files".
    request.files = {typed("b.c"), found("new.c"), found("b.c")};
    Outcome outcome = update(request);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.out,
              "Updating funcs.txt...\n"
              "                           b.c:   1 of   2 files\n"
              "                         new.c:   2 of   2 files\n");
    EXPECT_EQ(outcome.err, "");
    // The new section goes behind everything, the blank lines at the end included, while b.c keeps
    // its place between the two others.
    EXPECT_EQ(read_file("funcs.txt"), kept_a + scanned("b.c", {"b_new", "b_too"}) + kept_c +
                                          "\r\n\r\n" + scanned("new.c", {"fresh"}));
}

// All three spellings reduce to src/a.c by their text alone: the directory src/x of the third
// heading is never created, so nothing on the disk can be needed to compare them.
TEST_F(UpdateIndex, ASectionNamesItsFileWhenTheirNamesAreAlikeOnceNormalised) {
    write_source("src/a.c", {"a"});
    write_source("b.c", {"b"});
    write_file("funcs.txt", scanned("./src//a.c", {"old"}) + scanned("b.c", {"b"}) +
                                scanned("src/x/../a.c", {"older"}) +
                                scanned("src/a.c/", {"oldest"}));
    UpdateRequest request;
    request.files = {typed("src/a.c")};
    Outcome outcome = update(request);
    EXPECT_EQ(outcome.status, 0);
    // The first is scanned anew under its own heading, the later ones go.
    EXPECT_EQ(read_file("funcs.txt"), scanned("./src//a.c", {"a"}) + scanned("b.c", {"b"}));
}

TEST_F(UpdateIndex, ATypedNameOfNoFileRemovesItsSectionAndMustHaveOne) {
    write_source("b.c", {"b"});
    // Two sections of the same missing file, with another between them, show that removal does not
    // stop at the first.
    const std::string old =
        scanned("gone.c", {"g"}) + scanned("b.c", {"b"}) + scanned("gone.c", {"g2"});
    write_file("funcs.txt", old);
    UpdateRequest request;
    request.files = {typed("gone.c")};
    Outcome outcome = update(request);
    EXPECT_EQ(outcome.status, 0);
    // A removed section has no progress line and is not counted, because no file is scanned for
    // it.
    EXPECT_EQ(outcome.out, "Updating funcs.txt...\n");
    EXPECT_EQ(read_file("funcs.txt"), scanned("b.c", {"b"}));

    // No section of it: an error, and the index stays as it was.
    write_file("funcs.txt", old);
    // b.c could be updated, but never.c has neither a file nor a section. No progress line for b.c
    // appears, so the names are settled before the first scan and one bad name stops the whole
    // update.
    request.files = {typed("b.c"), typed("never.c")};
    outcome = update(request);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(outcome.out, "Updating funcs.txt...\n");
    EXPECT_EQ(outcome.err, "can't process never.c\n");
    EXPECT_EQ(read_file("funcs.txt"), old);
}

// A wildcard finds only files that exist, so the sections of deleted files have to be matched by
// their headings. The test runs each pattern against the same index and lists the sections that
// must go.
TEST_F(UpdateIndex, AWildcardRemovesTheSectionsItWouldMatchOfFilesThatAreGone) {
    write_source("src/kept.c", {"k"});
    write_source("src/kept.h", {"h"});
    // Each name differs from src/gone.c in one respect that may decide a match: a deeper
    // directory, a hidden directory or file, another directory or none, another extension, an
    // absolute path, or a path that leads out of the current directory.
    const std::vector<std::string> gone = {
        "src/gone.c", "src/sub/gone.c", "src/.hidden/gone.c",  "src/.gone.c",       "other/gone.c",
        "gone.c",     "src/gone.h",     "/nowhere/src/gone.c", "../outside/gone.c",
    };
    std::string old = scanned("src/kept.c", {"k"}) + scanned("src/kept.h", {"h"});
    for (const std::string& name : gone) {
        old += scanned(name, {"g"});
    }
    // Builds the expected index in the order of the old one, leaving out the removed names, so the
    // order of the remaining sections is checked too.
    const auto remaining = [&](const std::vector<std::string>& removed) {
        std::string bytes = scanned("src/kept.c", {"k"}) + scanned("src/kept.h", {"h"});
        for (const std::string& name : gone) {
            if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
                bytes += scanned(name, {"g"});
            }
        }
        return bytes;
    };
    struct Case {
        UpdatePattern pattern;
        std::vector<std::string> removed;
    };
    // A pattern holds the directory, the last component and whether to go down the tree. With
    // "src", "*.c" and the tree, src/sub/gone.c goes, but src/.hidden/gone.c and src/.gone.c stay,
    // as a wildcard passes over hidden names. An empty directory means the current one, so neither
    // /nowhere nor ../outside is reached.
    const Case cases[] = {
        {{"src", "*.c", false}, {"src/gone.c"}},
        {{"src", "*.c", true}, {"src/gone.c", "src/sub/gone.c"}},
        {{"", "*.c", true}, {"src/gone.c", "src/sub/gone.c", "other/gone.c", "gone.c"}},
        {{"", "*.c", false}, {"gone.c"}},
#if !defined(_WIN32)  // the Windows directory search has no classes
        {{"src", "*.[ch]", false}, {"src/gone.c", "src/gone.h"}},
#endif
        {{"/nowhere", "*.c", true}, {"/nowhere/src/gone.c"}},
        {{"src", "kept.c", false}, {}},
    };
    for (const Case& c : cases) {
        // Every case starts from the full index, since the one before has removed sections from
        // it.
        write_file("funcs.txt", old);
        UpdateRequest request;
        request.patterns = {c.pattern};
        // The file the wildcard finds is scanned anew, in its place.
        request.files = {found("src/kept.c")};
        Outcome outcome = update(request);
        EXPECT_EQ(outcome.status, 0) << c.pattern.directory << " " << c.pattern.last;
        // src/kept.h must stay even where "*.[ch]" matches it, because its file exists, although
        // the request does not name it for scanning.
        EXPECT_EQ(read_file("funcs.txt"), remaining(c.removed))
            << c.pattern.directory << " " << c.pattern.last << (c.pattern.tree ? " tree" : "");
    }
}

// The headings are relative to the directory of the index, not to the current one. The test runs
// from top/here, so a.c has to be opened as ../a.c, while its heading in the index stays "a.c".
TEST_F(UpdateIndex, WithoutANameEveryFileOfTheIndexIsScannedAndTheGoneAreRemoved) {
    fs::create_directories("top/here");
    write_source("top/a.c", {"a_new"});
    write_source("top/here/b.c", {"b_new"});
    write_file("top/funcs.txt", scanned("a.c", {"a"}) + scanned("gone.c", {"g"}) +
                                    scanned("here/b.c", {"b"}) + scanned("./a.c", {"a_dup"}));
    // Every relative path from here on, those of read_file included, starts at top/here.
    fs::current_path("top/here");
    UpdateRequest request;
    request.index_path = "../funcs.txt";
    // This prefix goes in front of each heading to reach its file: "here/b.c" becomes
    // "../here/b.c" and is not shortened to "b.c".
    request.index_directory = "../";
    request.every_section = true;
    Outcome outcome = update(request);
    EXPECT_EQ(outcome.status, 0);
    // The index has four sections but two files are counted: gone.c no longer exists, and ./a.c is
    // a.c once more.
    EXPECT_EQ(outcome.out,
              "Updating ../funcs.txt...\n"
              "                        ../a.c:   1 of   2 files\n"
              "                   ../here/b.c:   2 of   2 files\n");
    EXPECT_EQ(read_file("../funcs.txt"),
              scanned("a.c", {"a_new"}) + scanned("here/b.c", {"b_new"}));
}

// An index with a fault anywhere is refused as a whole, even when the section to update lies
// intact before the fault. A partial reading could otherwise drop or misplace what follows.
TEST_F(UpdateIndex, AnIndexThatIsNotWholeIsRefusedAndStaysAsItWas) {
    write_source("a.c", {"a"});
    const std::string good = scanned("a.c", {"a"});
    struct Case {
        const char* label;
        std::string index;
    };
    // The faults range from a malformed line to an index cut short, such as a last section without
    // its ';'. A Ctrl-Z is refused both as the last byte and with more sections behind it.
    const Case cases[] = {
        {"a heading without its colon", good + "\r\nnot a heading\r\n"},
        {"a function name of other bytes", "\r\nx.c:\r\n\tparse/x 1;\r\n"},
        {"a last section without its terminator", good + "\r\nb.c:\r\n\tb    1\r\n"},
        {"a heading at the end", good + "\r\nb.c:"},
        {"a Ctrl-Z at the end", good + "\x1a"},
        {"bytes hidden behind a Ctrl-Z at a line's start", good + "\x1a\r\nb.c:\r\n\t;\r\n"},
        {"a line of 65,535 bytes", good + "\r\n" + std::string(65535, 'h') + ":\r\n\t;\r\n"},
    };
    for (const Case& c : cases) {
        write_file("funcs.txt", c.index);
        UpdateRequest request;
        request.files = {typed("a.c")};
        Outcome outcome = update(request);
        EXPECT_EQ(outcome.status, 1) << c.label;
        // Not even the "Updating" line appears, so the index is checked before anything is
        // announced.
        EXPECT_EQ(outcome.out, "") << c.label;
        EXPECT_EQ(outcome.err, "can't open funcs.txt\n") << c.label;
        EXPECT_EQ(read_file("funcs.txt"), c.index) << c.label;
    }
    // None at all, or no regular file.
    fs::remove("funcs.txt");
    UpdateRequest request;
    request.files = {typed("a.c")};
    EXPECT_EQ(update(request).err, "can't open funcs.txt\n");
    // Now the name exists but is a directory, and the message is the same as for a missing index.
    fs::create_directory("funcs.txt");
    EXPECT_EQ(update(request).err, "can't open funcs.txt\n");
}

// dir.c is a directory: it exists, so its section is not treated as that of a deleted file, but it
// cannot be scanned. The failure comes after a.c was scanned, and even that finished part must not
// reach the index.
TEST_F(UpdateIndex, AFileThatCannotBeReadStopsTheUpdateAndTheIndexStaysAsItWas) {
    write_source("a.c", {"a"});
    fs::create_directory("dir.c");
    const std::string old = scanned("a.c", {"old"}) + scanned("dir.c", {"d"});
    write_file("funcs.txt", old);
    UpdateRequest request;
    request.files = {typed("a.c"), typed("dir.c")};
    Outcome outcome = update(request);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out,
              "Updating funcs.txt...\n"
              "                           a.c:   1 of   2 files\n"
              "                         dir.c:   2 of   2 files\n");
    EXPECT_EQ(outcome.err, "can't process dir.c\n");
    EXPECT_EQ(read_file("funcs.txt"), old);
    // The listing shows that the failed update leaves no file of its own behind. It is sorted
    // because a directory iterator gives no particular order.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.c", "dir.c", "funcs.txt"}));
}

TEST_F(UpdateIndex, TheWarningOfLostTextComesBehindItsProgressLine) {
    write_file("a.c", "int a(void) { return 0; }\nint b(void) { /* open\n");
    write_file("funcs.txt", scanned("a.c", {"old"}));
    UpdateRequest request;
    request.files = {typed("a.c")};
    Outcome outcome = update(request);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err,
              "a.c:2: warning: unclosed comment; the rest of the file is not indexed\n");
    EXPECT_EQ(read_file("funcs.txt"), scanned("a.c", {"a"}));
}

TEST_F(UpdateIndex, WhenOnlyHeldSectionsMayChangeANewFileIsNotAddedAndNothingIsWritten) {
    write_source("a.c", {"a"});
    write_source("new.c", {"n"});
    write_file("funcs.txt", scanned("a.c", {"old"}));
    // Equal contents would not show whether the index was rewritten, so the stamp of the file is
    // compared as well.
    const platform::FileStamp before = platform::file_stamp("funcs.txt");
    UpdateRequest request;
    request.only_held_sections = true;
    // Neither file has a section. new.c exists and would otherwise be added, and never.c would
    // otherwise be an error; with only_held_sections both are passed over in silence.
    request.files = {typed("new.c"), typed("never.c")};
    Outcome outcome = update(request);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(platform::file_stamp("funcs.txt"), before);  // not written again

    // A file with a section is still updated in the same mode, while new.c beside it is left out
    // again.
    request.files = {typed("new.c"), typed("a.c")};
    outcome = update(request);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(read_file("funcs.txt"), scanned("a.c", {"a"}));
}

// A large index is read in parts on threads: the sections handed over must be
// those of one reading of the whole, whatever the places the parts are
// divided at (a ';' behind which no section ends included), and a fault in
// any part makes the whole no index to update.
class OldIndexParts : public ScratchDirectoryTest {
  protected:
    OldIndexParts() : ScratchDirectoryTest("parts") {}

    // The reading in a form that does not depend on how it was divided: the kept bytes as joined
    // ranges, and the headings of the wanted sections in order.
    struct Read {
        bool whole = false;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
        std::vector<std::string> headings;
        std::uint64_t read_to = 0;
    };

    // The reading of the index text, every section judged by its heading:
    // those whose heading begins with "w" wanted, the rest kept.
    static Read read(const std::string& text) {
        write_file("index", text);
        platform::InputFile file;
        EXPECT_TRUE(file.open("index"));
        // The function captures nothing, so calls for different parts share no state. A section
        // not wanted leaves the kind at its default, which the loop below counts as KEEP.
        JudgeSection judge = [](SectionSplitter::Section& section) {
            OldSection told;
            told.begin = section.begin;
            told.end = section.end;
            if (section.file.starts_with("w")) {
                told.kind = OldSection::WANTED;
                told.heading = section.file;
            }
            return told;
        };
        Read outcome;
        OldIndexReading reading(file, text.size(), judge);
        std::vector<OldSection> part;
        while (reading.next_part(part)) {
            for (const OldSection& section : part) {
                if (section.kind == OldSection::KEEP) {
                    // A run of kept sections may arrive in pieces, so ranges that touch are
                    // joined: 0 to 100 and 100 to 250 become 0 to 250. The result can then be
                    // compared with ranges worked out without any parts.
                    if (!outcome.kept.empty() && outcome.kept.back().second == section.begin) {
                        outcome.kept.back().second = section.end;
                    } else {
                        outcome.kept.push_back({section.begin, section.end});
                    }
                } else {
                    outcome.headings.push_back(section.heading);
                }
            }
        }
        // Both are asked only after next_part has returned false, when the reading has come to its
        // end.
        outcome.whole = reading.whole();
        outcome.read_to = reading.read_to();
        return outcome;
    }
};

TEST_F(OldIndexParts, AreTheSectionsOfOneReadingOfTheWhole) {
    // Some 12 MB of sections, every 997th one wanted.
    std::string text;
    std::vector<std::string> wanted;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
    // Sections 0, 997, 1994 and so on are wanted, with headings such as "w997/file.c". The
    // expected ranges are joined by the same rule as in read, so each wanted section ends one
    // range and the next kept one begins another.
    for (int i = 0; text.size() < 12 * 1024 * 1024; ++i) {
        const bool want = i % 997 == 0;
        const std::string heading = (want ? "w" : "k") + std::to_string(i) + "/file.c";
        const std::uint64_t begin = text.size();
        text += scanned(heading, {"first_function", "second_function", "third"});
        if (want) {
            wanted.push_back(heading);
        } else if (!kept.empty() && kept.back().second == begin) {
            kept.back().second = text.size();
        } else {
            kept.push_back({begin, text.size()});
        }
    }
    text += "\r\n\r\n";
    // The four bytes just added belong to no section, so the last kept range ends before them,
    // while read_to must still count them.
    kept.back().second = text.size() - 4;
    Read outcome = read(text);
    EXPECT_TRUE(outcome.whole);
    EXPECT_EQ(outcome.headings, wanted);
    EXPECT_EQ(outcome.kept, kept);
    EXPECT_EQ(outcome.read_to, text.size());

    // Entry lines whose third token ends in ';' (which ends nothing) before
    // every place a part could begin at: the rest is read again whole.
    std::string open_lines;
    // Each line is 9 bytes, which makes 4,500,000 bytes inside one section. A division that took
    // any of these ';' for the end of a section would begin in the middle of it.
    for (int i = 0; i < 500000; ++i) {
        open_lines += "\r\n\tf 1 x;";
    }
    // In "last 2;" the ';' ends the second token, and this is what closes the section of w0.c. The
    // ordinary index then follows.
    const std::string tricky = "\r\nw0.c:" + open_lines + "\r\n\tlast 2;\r\n" + text;
    outcome = read(tricky);
    EXPECT_TRUE(outcome.whole);
    // The test must stop here if there are no headings, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(outcome.headings.empty());
    EXPECT_EQ(outcome.headings.front(), "w0.c");
    EXPECT_EQ(outcome.headings.size(), wanted.size() + 1);

    // A fault in a later part, or at the end: no index to update.
    const std::size_t later = text.find(";\r\n\r\n", text.size() / 4 * 3) + 3;
    // The place later is behind the ";\r\n" of one section and before the "\r\n" that begins the
    // next, about three quarters of the way through. Each fault is put there and also at the very
    // end, so both a middle part and the last one have to report it.
    for (const std::string& fault : {std::string("\r\nbad.c:\r\n\tparse/x 1;\r\n"),
                                     std::string("\x1a\r\nhidden.c:\r\n\t;\r\n")}) {
        EXPECT_FALSE(read(text.substr(0, later) + fault + text.substr(later)).whole) << fault;
        EXPECT_FALSE(read(text + fault).whole) << fault;
    }
    // The last section has an entry but no ';', so the text ends inside it.
    EXPECT_FALSE(read(text + "\r\nopen.c:\r\n\tf    1\r\n").whole);
}

// The count says how many components to take from the end, and the result ends in a slash so that
// a file name can follow directly. A slash at the end of the directory is not a component, a count
// larger than the path gives all of it without the leading slash, and the root gives nothing.
TEST(PathDownToHere, IsTheLastComponentsOfTheCurrentDirectory) {
    EXPECT_EQ(path_down_to_here("/home/u/src/lib", 0), "");
    EXPECT_EQ(path_down_to_here("/home/u/src/lib", 1), "lib/");
    EXPECT_EQ(path_down_to_here("/home/u/src/lib", 2), "src/lib/");
    EXPECT_EQ(path_down_to_here("/home/u/src/lib/", 2), "src/lib/");
    EXPECT_EQ(path_down_to_here("/a", 1), "a/");
    EXPECT_EQ(path_down_to_here("/a", 3), "a/");
    EXPECT_EQ(path_down_to_here("/", 1), "");
}

}  // namespace
