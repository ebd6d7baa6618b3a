int a_b(void)
{
    return 0;
}
