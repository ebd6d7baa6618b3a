int top(void) { return 0; }
