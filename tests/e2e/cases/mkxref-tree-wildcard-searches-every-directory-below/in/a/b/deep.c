

int deep(void) {}
