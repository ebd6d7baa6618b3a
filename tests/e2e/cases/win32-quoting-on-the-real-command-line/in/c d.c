int c_d(void)
{
    return 0;
}
