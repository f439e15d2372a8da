/*
 * Writes a solve's assignment file. writeAssignmentFile maps the preprocessed model's values back
 * to the input's variables through original, then hands the result to writeInputAssignment, which
 * opens, fills and closes the file.
 */
#include "driver/assignment.h"

#include <cstdio>
#include <string>

#include "driver/answer.h"
#include "driver/report.h"
#include "model/preprocess.h"

void writeAssignmentFile(const std::string& fileName, const OriginalVariables& original,
                         const std::vector<int>* solved, std::ostream& err,
                         const ModelNames* names) {
    // With no solution the file is still opened, so it ends up truncated and empty.
    if (solved == nullptr) {
        writeInputAssignment(fileName, nullptr, err, names);
        return;
    }
    const std::vector<int> values = original.inputValues(*solved);
    writeInputAssignment(fileName, &values, err, names);
}

void writeInputAssignment(const std::string& fileName, const std::vector<int>* values,
                          std::ostream& err, const ModelNames* names) {
    std::FILE* f = openOutputFile(fileName, err);
    if (f == nullptr) return;
    if (values != nullptr) {
        // The count follows "MPE" on its own line. The named layout then puts each variable on a
        // line of its own, while the numbered one keeps every value on the count's line after a
        // blank.
        std::string text = "MPE\n" + std::to_string(values->size());
        for (size_t v = 0; v < values->size(); ++v) {
            const int var = static_cast<int>(v);
            if (names != nullptr) {
                text +=
                    '\n' + variableLabel(*names, var) + ' ' + valueLabel(*names, var, (*values)[v]);
            } else {
                text += ' ';
                text += std::to_string((*values)[v]);
            }
        }
        text += '\n';
        std::fputs(text.c_str(), f);
    }
    std::fclose(f);
}
