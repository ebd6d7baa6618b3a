void util_free(void *p)
{
}
