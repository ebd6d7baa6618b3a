#pragma once

static inline int twice(int x)
{
    return 2 * x;
}
