int f(void)
{
}

/* the comment that
   is never closed
int g(void) {}
