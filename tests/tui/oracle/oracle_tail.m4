m4_divert(0)m4_dnl
m4_undivert(1)
m4_undivert(2)
static void oracle_setup(void) {
m4_undivert(3)}
static void oracle_run(void) {
m4_undivert(4)}
