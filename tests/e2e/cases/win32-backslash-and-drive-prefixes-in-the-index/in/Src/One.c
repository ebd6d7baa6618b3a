int one(void) {}
