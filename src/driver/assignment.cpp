#include "driver/assignment.h"

#include <cstdio>
#include <string>

#include "driver/report.h"
#include "model/preprocess.h"

void writeAssignmentFile(const std::string& fileName, const OriginalVariables& original,
                         const std::vector<int>* solved, std::ostream& err) {
    if (solved == nullptr) {
        writeInputAssignment(fileName, nullptr, err);
        return;
    }
    const std::vector<int> values = original.inputValues(*solved);
    writeInputAssignment(fileName, &values, err);
}

void writeInputAssignment(const std::string& fileName, const std::vector<int>* values,
                          std::ostream& err) {
    std::FILE* f = openOutputFile(fileName, err);
    if (f == nullptr) return;
    if (values != nullptr) {
        std::string text = "MPE\n" + std::to_string(values->size());
        for (int x : *values) {
            text += ' ';
            text += std::to_string(x);
        }
        text += '\n';
        std::fputs(text.c_str(), f);
    }
    std::fclose(f);
}
