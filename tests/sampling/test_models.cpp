/*
 * Builds a GM holding only variables numbered 0 to n-1 with the given domain sizes, leaving
 * everything else at its defaults.
 */
#include "sampling/test_models.h"

GM modelWithDomains(const std::vector<int>& sizes) {
    GM model;
    for (size_t i = 0; i < sizes.size(); ++i) {
        GmVariable var;
        var.id = (int)i;
        var.domain = ValueRange(sizes[i]);
        model.variables.push_back(var);
    }
    return model;
}
