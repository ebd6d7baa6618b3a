int zeta(void) {}
