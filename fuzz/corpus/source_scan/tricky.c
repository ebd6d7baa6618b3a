#if defined(BIG)
int value(void) { return 2; }
#else
int value(void) { return 1; }
#endif
#error don't stop here
char *message = "a /* not a comment */ string";
char quote = '"';
int table[3][2] = { {1, 2}, {3, 4}, {5, 6} }, other = 7;
struct point { int x, y; } origin(void)
{
    struct point p = { 0, 0 };
    return p;
}
DECLARE_HANDLER(on_key)
int swallowed(void) { return 0; }
int after_macro(void) { return 3 / 2 * 4; }
int divide(int a, int b) { return a/b; }
void (*signal_handler(int sig, void (*handler)(int)))(int);
#define LONG_DIRECTIVE aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
} ) stray_closers(void) {}
int a_name_that_is_longer_than_twenty_five_characters(void) {}
int unclosed(void) { /* the end comes early
