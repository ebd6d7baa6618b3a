int util(void) { return 3; }
