// The shared local HTTP server of the service tests, built into this test program too.
#include "services/LocalHttpServer.cpp"
