#include "driver/assignment.h"

#include <cstdio>
#include <string>

#include "driver/report.h"
#include "model/preprocess.h"

void writeAssignmentFile(const std::string& fileName, const OriginalVariables& original,
                         const std::vector<int>* solved, std::ostream& err) {
    std::FILE* f = openOutputFile(fileName, err);
    if (f == nullptr) return;
    if (solved != nullptr) {
        const size_t n = original.newIndex.size();
        std::string text = "MPE\n" + std::to_string(n);
        for (size_t v = 0; v < n; ++v) {
            const int k = original.newIndex[v];
            int x = original.fixedValue[v];
            if (k >= 0) x = static_cast<size_t>(k) < solved->size() ? (*solved)[k] : 0;
            x = original.toInput(static_cast<int>(v), x);
            text += ' ';
            text += std::to_string(x);
        }
        text += '\n';
        std::fputs(text.c_str(), f);
    }
    std::fclose(f);
}
