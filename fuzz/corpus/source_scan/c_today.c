// SPDX-License-Identifier: GPL-2.0
// Copyright (c) 2019 someone's code \
   continued onto this line
#include "x.h"
#define LONG(a) \
	do { (a)++; } while (0)
#  define SPACED(b) \
	((b) + 1)

#ifdef __cplusplus
extern "C" {
#endif

static const char *url = "http://x/*y*/";
static char c = '"', d = '\'';
static char *broken = "no closing quote
;

int a[ARRAY_SIZE(b)];
int alias(void) __attribute__((alias("g")));

SEC("kprobe/x") __failure __msg("...") int prog(void *ctx) { return 0; }
ACPI_MODULE_NAME("x")
static __printf(1, 2) void say(const char *fmt, ...) { }
DEFINE_A(x)
DEFINE_B(y) f(void) { }

int old(a, buf, fp) int a; char buf[sizeof(long)]; void (*fp)(void); { return a; }

__attribute__((constructor)) static void init(void) { }
#if 0
it's prose
#endif

#ifdef __cplusplus
}
#endif
