int alpha(void) {}
