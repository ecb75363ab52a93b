// quorvina-agent: the test-taking program.

#include "shell/UAgentStartUp.h"

int main(int argc, char **argv) { return quorvina::RunQuorvinaAgent(argc, argv); }
