// ife_write.cpp -- interface records as interface file text.
#include "interface/ife_write.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "interface/ife_fields.h"

namespace {

// Shortest form that brings the float back exactly; the reader turns non-finite into 0.
void Number(std::string &out, float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", std::isfinite(v) ? double(v) : 0.0);
    out += buf;
}

void Int(std::string &out, long long v) { out += std::to_string(v); }

bool NameFaithful(std::string_view name, const char *what, std::string &why) {
    const std::string problem = IfeLineProblem(name);
    if (!problem.empty()) why = std::string(what) + " " + problem;
    return problem.empty();
}

// One record: a line per field, or (keys) one line of blank-separated words. A count is
// written as items, the number of records that follow.
void Record(std::string &out, const IfeFieldTable &table, const void *record, size_t items) {
    bool first = true;
    for (const IfeField &f : table.fields) {
        if (table.oneLine && !first) out += ' ';
        first = false;
        IfeVisit(f, record, [&](const auto &member) {
            using T = std::remove_cvref_t<decltype(member)>;
            if (f.count)
                Int(out, static_cast<long long>(items));
            else if constexpr (std::is_same_v<T, text255>)
                out.append(member.view());
            else if constexpr (std::is_same_v<T, float>)
                Number(out, member);
            else
                Int(out, member);
        });
        if (!table.oneLine) out += '\n';
    }
    if (table.oneLine) out += '\n';
}

// False, with why, when a count field disagrees with the number of records it counts.
bool CountFaithful(const IfeFieldTable &table, const void *record, size_t items,
                   const std::string &at, std::string &why) {
    const IfeField *f = IfeCountField(table);
    if (!f) return true;
    const int32_t count = *static_cast<const int32_t *>(f->at(const_cast<void *>(record)));
    if (count == static_cast<int32_t>(items)) return true;
    why = at + f->name + " " + std::to_string(count) + " but " + std::to_string(items) + " " +
          table.items;
    return false;
}

// False, with why, when a text field of the record cannot come back from its line.
bool NamesFaithful(const IfeFieldTable &table, const void *record, const std::string &at,
                   std::string &why) {
    for (const IfeField &f : table.fields)
        if (f.kind == IfeKind::Text &&
            !NameFaithful(static_cast<const text255 *>(f.at(const_cast<void *>(record)))->view(),
                          (at + f.what).c_str(), why))
            return false;
    return true;
}

} // namespace

std::string IfeText(const ife_interface &ife) {
    std::string out;
    Record(out, IfeInterfaceFields(), &ife, ife.layers.size());
    for (const ife_layer &l : ife.layers) {
        Record(out, IfeLayerFields(), &l, l.keys.size());
        for (const ife_keys &k : l.keys)
            Record(out, IfeKeyFields(), &k, 0);
    }
    return out;
}

bool IfeTextFaithful(const ife_interface &ife, std::string &why) {
    if (!CountFaithful(IfeInterfaceFields(), &ife, ife.layers.size(), "", why) ||
        !NamesFaithful(IfeInterfaceFields(), &ife, "", why))
        return false;
    for (size_t i = 0; i < ife.layers.size(); ++i) {
        const ife_layer &l = ife.layers[i];
        std::string at = "layer " + std::to_string(i) + " ";
        if (!CountFaithful(IfeLayerFields(), &l, l.keys.size(), at, why) ||
            !NamesFaithful(IfeLayerFields(), &l, at, why))
            return false;
    }
    return true;
}

std::string IfeLineProblem(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return "holds a line break";
    if (!text.empty() && (static_cast<unsigned char>(text.front()) <= 32 ||
                          static_cast<unsigned char>(text.back()) <= 32))
        return "begins or ends with a blank or control character";
    if (!text.empty() && text.front() == '#') return "begins with #, which reads as a comment";
    return "";
}
