// The format tests' helpers (fixtures made with the Debian tools, the netpbm
// parser, pixel comparison) serve these tests too.
#include "imaging/FmtTestUtil.cpp"
