int f(void) {}
