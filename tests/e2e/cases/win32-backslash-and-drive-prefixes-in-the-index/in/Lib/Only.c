int only(void) {}
