static int fresh(void) { return 2; }
