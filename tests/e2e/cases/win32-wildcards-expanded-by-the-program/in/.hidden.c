int hidden(void) {}
