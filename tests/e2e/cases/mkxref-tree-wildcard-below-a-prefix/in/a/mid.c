
int mid(void) {}
