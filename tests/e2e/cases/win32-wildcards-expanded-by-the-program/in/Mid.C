int middle(void) {}
