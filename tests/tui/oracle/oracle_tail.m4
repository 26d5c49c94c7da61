divert(0)dnl
undivert(1)
undivert(2)
static void oracle_setup(void) {
undivert(3)}
static void oracle_run(void) {
undivert(4)}
