

/* moved down */
int parse(const char *s)
{
    return 0;
}

int parse_more(void) { return 1; }
