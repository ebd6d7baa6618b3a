int h(void) {}
#if A
int i(void) {}
