/*
 * Reads procs_running from /proc/stat, keeping 1 when the file or that line cannot be read.
 */
#include "platform/RunningProcesses.h"

#include <cstdio>

int running_processes()
{
    int running = 1;
    if (std::FILE* f = std::fopen("/proc/stat", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "procs_running %d", &running) == 1)
                break;
        std::fclose(f);
    }
    return running;
}
