// fex_write.cpp -- encoding effect projects, for the tools that make shows.
#include <cstring>

#include "effects/fex.h"

namespace {

void PutInt32(std::vector<uint8_t> &out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutName(std::vector<uint8_t> &out, std::string_view name) {
    text255 t(name);
    out.push_back(t.len);
    out.insert(out.end(), t.chars, t.chars + 255);
}

} // namespace

std::vector<uint8_t> FexEncode(const FexFileContents &contents) {
    std::vector<uint8_t> out;
    PutName(out, contents.name);
    for (int32_t r : contents.reserved)
        PutInt32(out, r);
    PutInt32(out, static_cast<int32_t>(contents.scenePaths.size()));
    PutInt32(out, static_cast<int32_t>(contents.interfacePaths.size()));
    PutInt32(out, static_cast<int32_t>(contents.operators.size()));
    for (const std::string &p : contents.scenePaths)
        PutName(out, p);
    for (const std::string &p : contents.interfacePaths)
        PutName(out, p);
    for (const FEX_Operator &op : contents.operators) {
        PutInt32(out, op.kind);
        PutInt32(out, op.target);
        out.insert(out.end(), op.param, op.param + sizeof op.param);
        PutInt32(out, 0); // key-list reference: filled in on load
        PutInt32(out, static_cast<int32_t>(op.keys.size()));
        PutName(out, op.name.view());
    }
    for (const FEX_Operator &op : contents.operators)
        for (const FEX_Key &k : op.keys) {
            PutInt32(out, k.start);
            PutInt32(out, k.end);
            out.push_back(k.curve);
            out.insert(out.end(), 3, 0);
            PutInt32(out, k.vs);
            PutInt32(out, k.vm);
            PutInt32(out, k.ve);
        }
    return out;
}
