/*
 * Multiplies sysconf's page count by its page size, in doubles so the product cannot overflow
 * long.
 */
#include "base/physical_memory.h"

#include <unistd.h>

double physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // A failed query (-1) or zero gives 0.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}
