#include "defs.h"

int main(void)
{
    return twice(2);
}
