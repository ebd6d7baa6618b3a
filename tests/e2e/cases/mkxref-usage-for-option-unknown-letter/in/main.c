/* the program's entry */
#include <stdio.h>

static int parse_args(int argc, char **argv);

int verbose = 0;




int
main(int argc, char **argv)
{
    return parse_args(argc, argv);
}


























































































































static int
parse_args(int argc,
           char **argv)
{
    if (argc > 1) {
        printf("%s\n", argv[1]);
    }
    return 0;
}
