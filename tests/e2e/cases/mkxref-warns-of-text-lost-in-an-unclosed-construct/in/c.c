static int
j(int a)
{
  if (a) {
    return "}";
}
int k(void) {}
