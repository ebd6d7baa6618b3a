int e_f(void)
{
    return 0;
}
