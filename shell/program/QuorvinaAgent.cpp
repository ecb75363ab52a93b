// quorvina-agent: the test-taking program.

#include "shell/UAgentStartUp.h"

// Read only by the leak checker of a sanitizer build: allocations that the system's D-Bus
// client library (which Qt's X11 platform loads) keeps until the process ends, not the
// program's.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char **argv) { return quorvina::RunQuorvinaAgent(argc, argv); }
