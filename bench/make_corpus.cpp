// Writes a deterministic corpus of C source files for the benchmark: file
// comments, includes, defines with continuation lines, conditionals,
// structures, tables with initializers, prototypes, new-style and old-style
// (K&R) definitions, bodies with nested blocks, strings with escapes,
// character literals, both kinds of comment and some very long lines. The
// same arguments give the same bytes on every machine.
//
//   make_corpus DIRECTORY MEGABYTES [FILES]
//
// Writes DIRECTORY/fNNNN.c (the directory must exist) and prints the file
// names, one a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A small linear congruential generator: the standard library's
// distributions differ between implementations, this does not.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::uint64_t state;
};

const char* const WORDS[] = {
    "buffer", "count",  "index", "node",   "list",   "entry",  "state", "flags",
    "length", "offset", "page",  "inode",  "socket", "packet", "queue", "lock",
    "device", "table",  "value", "result", "item",   "block",  "chain", "name",
    "header", "record", "limit", "cursor", "range",  "slot",   "token", "frame",
};
const char* const TYPES[] = {"int",    "long",          "unsigned int", "char *", "void *",
                             "size_t", "struct node *", "const char *", "u32",    "bool"};
const char* const PROSE[] = {
    "the",   "caller", "must",  "hold",   "lock",  "before", "walking", "list",
    "of",    "every",  "entry", "is",     "freed", "once",   "its",     "count",
    "drops", "to",     "zero",  "return", "error", "when",   "buffer",  "full",
};

class Writer {
  public:
    explicit Writer(Random& random) : random(random) {}

    std::string text;

    const char* word() { return WORDS[random.below(sizeof WORDS / sizeof WORDS[0])]; }
    const char* type() { return TYPES[random.below(sizeof TYPES / sizeof TYPES[0])]; }

    std::string identifier() {
        std::string name = word();
        int parts = random.below(3);
        for (int i = 0; i < parts; ++i) {
            name += '_';
            name += word();
        }
        if (random.chance(30)) {
            name += std::to_string(random.below(100));
        }
        return name;
    }

    void prose(int words) {
        for (int i = 0; i < words; ++i) {
            text += ' ';
            text += PROSE[random.below(sizeof PROSE / sizeof PROSE[0])];
        }
    }

    void indent(int depth) { text.append(static_cast<std::size_t>(depth) * 4, ' '); }

    void block_comment(int depth, int lines) {
        indent(depth);
        text += "/*\n";
        for (int i = 0; i < lines; ++i) {
            indent(depth);
            text += " *";
            prose(6 + random.below(8));
            text += '\n';
        }
        indent(depth);
        text += " */\n";
    }

    void string_literal() {
        text += '"';
        int words = 1 + random.below(5);
        for (int i = 0; i < words; ++i) {
            text += PROSE[random.below(sizeof PROSE / sizeof PROSE[0])];
            int kind = random.below(30);
            if (kind == 0) {
                text += ": %d\\n";
            } else if (kind == 1) {
                text += " \\\"%s\\\"";
            } else if (kind == 2) {
                text += " {(";
            } else {
                text += ' ';
            }
        }
        text += '"';
    }

    void expression() {
        int kind = random.below(8);
        if (kind == 0) {
            text += identifier() + "(" + word() + ", " + std::to_string(random.below(64)) + ")";
        } else if (kind == 1) {
            text += word() + std::string("->") + word() + " * " + std::to_string(random.below(9));
        } else if (kind == 2 && random.chance(15)) {
            text += "'" + std::string(random.chance(50) ? "\\n" : "x") + "'";
        } else if (kind == 3) {
            text += "sizeof(struct " + std::string(word()) + ") * 2";
        } else if (kind == 4 && random.chance(20)) {
            string_literal();
        } else {
            text += word() + std::string(" + ") + word();
        }
    }

    void statement(int depth) {
        int kind = random.below(12);
        indent(depth);
        if (depth < 7 && kind < 3 && random.chance(55)) {
            text += kind == 0 ? "if (" : kind == 1 ? "while (" : "for (i = 0; i < ";
            expression();
            text += kind == 2 ? "; i++) {\n" : ") {\n";
            int count = 1 + random.below(4);
            for (int i = 0; i < count; ++i) {
                statement(depth + 1);
            }
            indent(depth);
            text += "}\n";
        } else if (kind == 3) {
            text += "// ";
            prose(5 + random.below(6));
            text += '\n';
        } else if (kind == 4 && random.chance(25)) {
            text += "printk(KERN_INFO ";
            string_literal();
            text += ", " + std::string(word()) + ");\n";
        } else if (kind == 5) {
            text += "return ";
            expression();
            text += ";\n";
        } else if (kind == 6) {
            text += "/* ";
            prose(4 + random.below(5));
            text += " */\n";
        } else if (kind >= 9) {
            text += identifier() + "(" + word() + ", " + word() + "->" + word() + ", (" + type() +
                    ")" + word() + ");\n";
        } else {
            text += word();
            text += " = ";
            expression();
            text += ";\n";
        }
    }

    void parameters(bool old_style) {
        int count = random.below(4);
        text += '(';
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                text += ", ";
            }
            if (!old_style) {
                text += type();
                text += ' ';
            }
            text += word();
            text += std::to_string(i);
        }
        if (count == 0 && !old_style) {
            text += "void";
        }
        text += ')';
    }

    void function() {
        bool old_style = random.chance(5);
        if (random.chance(60)) {
            block_comment(0, 1 + random.below(8));
        }
        text += random.chance(30) ? "static " : "";
        text += type();
        text += random.chance(20) ? "\n" : " ";
        text += identifier();
        parameters(old_style);
        text += '\n';
        if (old_style) {
            text += "int a0;\nchar *a1;\n";
        }
        text += "{\n";
        int count = 2 + random.below(12);
        for (int i = 0; i < count; ++i) {
            statement(1);
        }
        text += "}\n\n";
    }

    void prototype() {
        text += "extern ";
        text += type();
        text += ' ';
        text += identifier();
        parameters(false);
        text += ";\n";
    }

    void directives() {
        int kind = random.below(5);
        if (kind == 0) {
            text += "#include <linux/" + std::string(word()) + ".h>\n";
        } else if (kind == 1) {
            text +=
                "#define " + identifier() + "(x) \\\n\tdo { (x)->" + word() + "++; } while (0)\n";
        } else if (kind == 2) {
            text += "#ifdef CONFIG_" + std::string(word()) + "\n";
            function();
            text += "#else\nstatic inline int " + identifier() + "(void) { return 0; }\n#endif\n";
        } else if (kind == 3) {
            text += "#define " + identifier() + " " + std::to_string(random.below(4096)) + "\n";
        } else {
            text += "#if defined(" + std::string(word()) + ") && " + word() + " > 2\n#endif\n";
        }
    }

    void structure() {
        text += "struct " + identifier() + " {\n";
        int count = 2 + random.below(6);
        for (int i = 0; i < count; ++i) {
            text += "\t";
            text += type();
            text += ' ';
            text += word();
            text += ";\n";
        }
        text += "};\n\n";
    }

    void table() {
        text += "static const struct " + std::string(word()) + " " + identifier() + "[] = {\n";
        int count = 2 + random.below(8);
        for (int i = 0; i < count; ++i) {
            text += "\t{ ";
            if (random.chance(50)) {
                string_literal();
            } else {
                text += "." + std::string(word()) + " = " + identifier();
            }
            text += ", " + std::to_string(random.below(1000)) + ", " + word() + " },\n";
        }
        text += "}, *" + std::string(word()) + " = 0;\n\n";
    }

    void long_line() {
        text += "static const char " + identifier() + "[] = ";
        int pieces = 8 + random.below(16);
        for (int i = 0; i < pieces; ++i) {
            string_literal();
            text += ' ';
        }
        text += ";\n";
    }

    void file(std::size_t size) {
        block_comment(0, 5 + random.below(15));
        while (text.size() < size) {
            int kind = random.below(40);
            if (kind < 23) {
                function();
            } else if (kind < 27) {
                prototype();
            } else if (kind < 33) {
                directives();
            } else if (kind < 35) {
                structure();
            } else if (kind < 39) {
                table();
            } else {
                long_line();
            }
        }
    }

  private:
    Random& random;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_corpus DIRECTORY MEGABYTES [FILES]\n");
        return 2;
    }
    std::string directory = argv[1];
    long megabytes = std::strtol(argv[2], nullptr, 10);
    long files = argc == 4 ? std::strtol(argv[3], nullptr, 10) : megabytes * 40;
    if (megabytes <= 0 || files <= 0) {
        std::fprintf(stderr, "make_corpus: MEGABYTES and FILES must be positive\n");
        return 2;
    }
    const std::size_t per_file =
        static_cast<std::size_t>(megabytes) * 1000000 / static_cast<std::size_t>(files);
    Random random(20261220);
    for (long i = 0; i < files; ++i) {
        Writer writer(random);
        // Files vary in size around the mean, as in a real tree.
        std::size_t size =
            per_file / 4 + static_cast<std::size_t>(random.below(1000)) * per_file * 3 / 2 / 1000;
        writer.file(size);
        char name[32];
        std::snprintf(name, sizeof name, "f%04ld.c", i);
        std::string path = directory + "/" + name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "make_corpus: cannot create %s\n", path.c_str());
            return 1;
        }
        std::fwrite(writer.text.data(), 1, writer.text.size(), out);
        if (std::fclose(out) != 0) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
