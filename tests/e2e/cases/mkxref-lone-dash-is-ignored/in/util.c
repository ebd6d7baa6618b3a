/* nothing but declarations */
extern int verbose;
int helper(int);
