#pragma once

#include <cstddef>

// Sets up the heap of a program process before anything is allocated: large
// blocks come from the heap instead of each having its own mapping, freed
// memory stays with the process, and the first part of the heap is backed by
// transparent huge pages. A solve touches a few to a few hundred MB once; on
// a virtual machine one fault per 4 KB page costs more than the work on small
// networks. Only for programs: it leaves memory with the process until it
// ends. Hints only: where the allocator or the kernel does not support them,
// nothing changes.
void prepareProcessHeap();

// Hints for a range of memory not yet written, for any caller (the table pool
// too). Asks for transparent huge pages over the whole 2 MB pages inside it:
// a touch then maps 2 MB instead of 4 KB.
void adviseHugePages(void* data, size_t bytes);
// Has the kernel map the whole 4 KB pages inside the range in one call, so
// that writing them takes no fault per page.
void mapPagesNow(void* data, size_t bytes);
