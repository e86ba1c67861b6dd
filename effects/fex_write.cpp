// fex_write.cpp -- encoding effect projects, for the tools that make shows.
#include <utility>

#include "effects/fex.h"
#include "include/le_bytes.h"

// Serialises a project in a fixed order: name, reserved numbers, three counts, scene paths,
// interface paths, operator records, then the keys of all operators. The counts come first so that
// a reader knows how many entries follow.
std::vector<uint8_t> FexEncode(const FexFileContents &contents) {
    LeWriter out;
    out.text(text255(contents.name));
    for (int32_t r : contents.reserved)
        out.i32(r);
    out.i32(static_cast<int32_t>(contents.scenePaths.size()));
    out.i32(static_cast<int32_t>(contents.interfacePaths.size()));
    out.i32(static_cast<int32_t>(contents.operators.size()));
    for (const std::string &p : contents.scenePaths)
        out.text(text255(p));
    for (const std::string &p : contents.interfacePaths)
        out.text(text255(p));
    for (const FEX_Operator &op : contents.operators) {
        out.i32(op.kind);
        out.i32(op.target);
        out.raw(op.param, sizeof op.param);
        out.i32(0); // key-list reference: filled in on load
        out.i32(static_cast<int32_t>(op.keys.size()));
        out.text(text255(op.name.view()));
    }
    // Keys carry no owner. A reader assigns them by taking each operator's key count in turn, so
    // this loop must visit operators in the same order as the one above.
    for (const FEX_Operator &op : contents.operators)
        for (const FEX_Key &k : op.keys) {
            out.i32(k.start);
            out.i32(k.end);
            out.u8(k.curve);
            // Fills the curve byte up to four, making each key record 24 bytes.
            out.zeros(3);
            out.i32(k.vs);
            out.i32(k.vm);
            out.i32(k.ve);
        }
    return std::move(out.bytes);
}
