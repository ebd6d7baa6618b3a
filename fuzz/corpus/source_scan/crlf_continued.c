int f(void)
{
}
#define A \
  b(x) {}
// c \
int g(void) {}
int h(void) {}
