#pragma once

// Bytes of physical memory of the machine; 0 when the system does not tell.
double physicalMemoryBytes();
