// How busy the machine is now, for the choice of how many threads to use: a thread on a
// core that another process keeps busy holds up everything that waits for it.
#pragma once

// The processes running now (this one included), from the kernel's count; 1 when it
// cannot be told.
int running_processes();
