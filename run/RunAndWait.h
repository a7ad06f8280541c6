// Starts a program by its path alone and waits for it while serving the
// thread's message queue.
#ifndef TVUN_RUN_RUNANDWAIT_H
#define TVUN_RUN_RUNANDWAIT_H

#include <stdint.h>

// -1 not started; 0 exit code 0 or a quit message while waiting; 1 any
// other exit code, or none obtainable.
int32_t RunAndWait(const char* programPath);

#endif
