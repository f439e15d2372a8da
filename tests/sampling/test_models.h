#pragma once

#include <vector>

#include "sampling/gm.h"

// A model of variables with the given domain sizes and nothing else.
GM modelWithDomains(const std::vector<int>& sizes);
