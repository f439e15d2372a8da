/*
 * Returns the string that the TOLVANE_VERSION macro expands to.
 */
#include "base/version.h"

const char* programVersion() { return TOLVANE_VERSION; }
