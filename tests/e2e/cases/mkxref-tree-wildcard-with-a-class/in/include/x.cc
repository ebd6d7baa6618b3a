int cc(void) {}
