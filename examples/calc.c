/*
 * calc.c - a small calculator, written to show what mkxref finds.
 * A comment opener inside this comment /* changes nothing.
 */
#include <stdio.h>
#include <stdlib.h>
#define SQUARE(x) ((x) * (x))
#define LONG_MACRO(a, b) \
    do { \
        (a) += (b); \
    } while (0)

struct token {
    int kind;
    double value;
};

static const char *names[] = { "plus", "minus", "times" }, *other = "{";
static int (*handler)(int code);
double evaluate(const char *text);

static double
apply(int op, double left, double right)
{
    switch (op) {
    case '+': return left + right;
    case '-': return left - right;
    default: return left * right;
    }
}

struct token
next_token(const char **cursor)
{
    struct token t = { 0, 0.0 };
    if (**cursor == '\'' || **cursor == '"')
        ++*cursor;
    return t;
}

/* An old-style definition. */
int
count_digits(text, limit)
    char *text;
    int limit;
{
    int n = 0;
    while (*text && n < limit)
        n += (*text++ >= '0');
    return n;
}

#ifdef CALC_MAIN
int main(int argc, char **argv)
{
    printf("%g\n", evaluate(argc > 1 ? argv[1] : "1+2"));
    return 0;
}
#else
int main(void)
{
    return 0;
}
#endif
