// fennick reads the formats with named variables through tolvane's model
// readers rather than keeping readers of its own: the same file then reads
// the same way in both programs.
#include <string>

#include "base/whole_file.h"
#include "model/function.h"
#include "model/named_readers.h"
#include "model/network_format.h"
#include "model/problem.h"
#include "sampling/gm.h"

bool GM::readNamedNetwork(const char* path, std::string* error) {
    std::string text;
    std::string why;
    // An unreadable file returns with error untouched, the same as a file in none of the formats.
    if (!readWholeFile(path, text)) return false;
    const NetworkFormat format = detectNetworkFormat(text);
    if (format != NetworkFormat::Bif && format != NetworkFormat::XmlBif &&
        format != NetworkFormat::Hugin)
        return false;
    Problem p(0);
    const std::string name(path);
    // The text is moved into the chosen reader, which reports failures in s.message.
    const LoadStatus s = format == NetworkFormat::Bif      ? readBif(p, name, std::move(text))
                         : format == NetworkFormat::XmlBif ? readXmlBif(p, name, std::move(text))
                                                           : readHugin(p, name, std::move(text));
    if (!s.ok()) {
        if (error != nullptr) *error = s.message;
        return false;
    }
    GM parsed;
    parsed.type = GmType::Bayes;
    // The same total-values limit as the UAI reader applies. On failure *this is unchanged,
    // because parsed is assigned only at the end.
    long long totalValues = 0;
    for (int v = 0; v < p.numVars; ++v) {
        totalValues += p.domainSizes[v];
        if (totalValues > kMaxValues) {
            if (error != nullptr)
                *error = name + ": the domains hold more than " + std::to_string(kMaxValues) +
                         " values in all";
            return false;
        }
        GmVariable var;
        var.id = v;
        var.domain = ValueRange(p.domainSizes[v]);
        parsed.variables.push_back(var);
    }
    for (auto& f : p.functions) {
        GmFunction function;
        // Tables are moved over as the reader stored them, with the scope's last variable as the
        // child.
        function.scope = f->scope;
        function.table = std::move(f->table);
        parsed.functions.push_back(std::move(function));
    }
    *this = std::move(parsed);
    return true;
}
