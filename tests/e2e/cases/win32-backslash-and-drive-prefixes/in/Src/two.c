int two(void) {}
