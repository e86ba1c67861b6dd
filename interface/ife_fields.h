// ife_fields.h -- the field tables of interface files: type, member, name and line of every
// field in one place, walked by the reader, the writer and the JSON dump alike.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "interface/ife.h"

// The C++ type of a field's member.
enum class IfeKind : uint8_t { I32, U8, Text, F32 };

// Where a field lives in its record.
using IfeMember = void *(*)(void *record);

struct IfeField {
    IfeKind kind;
    IfeMember at;
    const char *name; // JSON name, and how a count mismatch names it
    const char *what; // how read errors and name checks name it
    // A count (an I32): the number of records that follow the record (written as that
    // array's size), at most max of them.
    bool count = false;
    int32_t max = 0;
};

// One record's fields in file (and dump) order. A record is either a line per field, or one
// line with a field per blank-separated word (keys).
struct IfeFieldTable {
    std::span<const IfeField> fields;
    bool oneLine;
    const char *items; // the records its count field counts, by their JSON name; null: none
};

const IfeFieldTable &IfeInterfaceFields();
const IfeFieldTable &IfeLayerFields();
const IfeFieldTable &IfeKeyFields();

// The lines one record of the table takes in a file, not counting the records it holds.
inline size_t IfeRecordLines(const IfeFieldTable &t) { return t.oneLine ? 1 : t.fields.size(); }

// The count field of a table; null when it has none.
const IfeField *IfeCountField(const IfeFieldTable &t);

// Calls f with the field's member, typed.
template <typename F> decltype(auto) IfeVisit(const IfeField &field, void *record, F &&f) {
    void *p = field.at(record);
    switch (field.kind) {
    case IfeKind::I32:
        return f(*static_cast<int32_t *>(p));
    case IfeKind::U8:
        return f(*static_cast<uint8_t *>(p));
    case IfeKind::Text:
        return f(*static_cast<text255 *>(p));
    case IfeKind::F32:
        break;
    }
    return f(*static_cast<float *>(p));
}
// The same for a record that is only read.
template <typename F> decltype(auto) IfeVisit(const IfeField &field, const void *record, F &&f) {
    return IfeVisit(field, const_cast<void *>(record),
                    [&](auto &member) -> decltype(auto) { return f(std::as_const(member)); });
}
