





void
setup(void)
{
}
