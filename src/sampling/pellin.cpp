// The literal constants and the standard streams of the sampling-side code,
// as one unit for programs that need them without any other sampling code.
#include <algorithm>
#include <iostream>
#include <vector>

#include "sampling/elimination_order.h"
#include "sampling/gm.h"
#include "sampling/solver_types.h"
