divert(0)dnl
`#'include "oracle.h"
divert(-1)
