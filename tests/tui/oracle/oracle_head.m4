m4_divert(0)m4_dnl
`#'include "oracle.h"
m4_divert(-1)
