int top(void) {}
