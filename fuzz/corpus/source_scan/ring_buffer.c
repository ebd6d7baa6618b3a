/* A ring buffer of bytes with a fixed capacity. */
#include <stddef.h>
#include <string.h>

#define RING_SIZE 256
#define RING_MASK(i) ((i) & (RING_SIZE - 1)) /* the size is a power of two */
#define RING_EMPTY(r) \
    ((r)->head == (r)->tail)

struct ring {
    unsigned char bytes[RING_SIZE];
    size_t head, tail;
};

static const char *ring_names[] = { "empty", "partial", "full", 0 };
static int (*ring_hook)(struct ring *) = 0;

int ring_put(struct ring *r, int c);
int ring_get(struct ring *r);

void
ring_init(struct ring *r)
{
    memset(r, 0, sizeof *r);
}

int ring_put(struct ring *r, int c)
{
    if (r->head - r->tail == RING_SIZE)
        return -1;   /* full: the byte is dropped */
    r->bytes[RING_MASK(r->head++)] = (unsigned char)c;
    return c;
}

int ring_get(r)
struct ring *r;
{
    if (RING_EMPTY(r)) {
        return -1;
    }
    return r->bytes[RING_MASK(r->tail++)];
}

const char *ring_state(const struct ring *r) { return ring_names[r->head == r->tail ? 0 : 1]; }
