#pragma once

// The version of tolvane and fennick, one for both: the project's version.
const char* programVersion();
