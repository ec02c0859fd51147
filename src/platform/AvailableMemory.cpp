/*
 * Estimates the bytes the process can still obtain: the machine's MemAvailable from /proc/meminfo,
 * else free physical pages times the page size. That figure is lowered to the room an
 * address-space or data soft limit leaves above the process's current size or data pages, read
 * from /proc/self/statm. A figure that cannot be read is passed over, not reported.
 */
#include "platform/AvailableMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

uint64_t machine_available_bytes()
{
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        // Only the MemAvailable line matches the literal prefix, so other lines are skipped;
        // without it the pages below are used.
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                found = true;
                break;
            }
        std::fclose(f);
        if (found)
            return static_cast<uint64_t>(kb) * 1024u;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
    // Nothing known gives the largest value, so only the limits below can lower it.
    return std::numeric_limits<uint64_t>::max();
}

// What the soft limit of `resource` leaves beyond `used` bytes; the largest number when
// there is no limit.
uint64_t room_under_limit(int resource, uint64_t used)
{
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<uint64_t>::max();
    const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

}  // namespace

uint64_t available_memory_bytes()
{
    uint64_t bytes = machine_available_bytes();
    struct rlimit as, data;
    const bool limited = (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) ||
                         (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
    if (!limited)
        return bytes;
    // The process's size and its data (with the stack), in pages.
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, dataPages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return bytes;
    const int read =
        std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &dataPages);
    std::fclose(f);
    const long page = sysconf(_SC_PAGESIZE);
    if (read != 6 || page <= 0)
        return bytes;
    const uint64_t pageBytes = static_cast<uint64_t>(page);
    // Example: an address-space limit of 4 GiB with 3 GiB mapped leaves 1 GiB; more mapped than
    // the limit leaves 0.
    bytes = std::min(bytes, room_under_limit(RLIMIT_AS, size * pageBytes));
    bytes = std::min(bytes, room_under_limit(RLIMIT_DATA, dataPages * pageBytes));
    return bytes;
}
