// lexer.c - a line comment: mkxref passes it over up to its line end.
#include "lexer.h"

enum { LEX_END, LEX_WORD };

static int
is_word_char(int c)
{
    return c == '_' || (c >= 'a' && c <= 'z');
}

int lex_word(const char *text,
             int length,
             char *out)
{
    int i;
    for (i = 0; i < length && is_word_char(text[i]); ++i)
        out[i] = text[i];
    return i;
}

char *
lex_error_text(int code)
{
    static char buffer[64];
    return code == LEX_END ? "end" : buffer;
}
