int leaf(void) {}
