// The damaged-input cases run again here, under the sanitizers.
#include "reference/ReferenceDamagedInputTest.cpp"
