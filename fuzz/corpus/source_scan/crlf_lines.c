/* Lines end in CR LF here; a define with a backslash continues nothing. */
#define SQUARE(x) \
    ((x) * (x))
char *
copy_word(char *to, const char *from)
{
    while (*from && *from != ' ')
        *to++ = *from++;
    *to = '\0';
    return to;
}

long count_lines(const char *text, long n) { long lines = 1; while (n--) if (*text++ == '\n') lines++; return lines; }
