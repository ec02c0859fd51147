#include "platform/LargeAllocations.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's other names

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void map_large_allocations()
{
#if defined(__GLIBC__)
    // A fixed threshold also ends the raising of it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
