int inner(void) {}
