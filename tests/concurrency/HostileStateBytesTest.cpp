// The hostile state bytes run again here, where AddressSanitizer sees any read past a block.
#include "core/HostileStateBytesTest.cpp"
