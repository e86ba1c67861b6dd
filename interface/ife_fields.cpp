// ife_fields.cpp -- the field tables of interface files.
#include "interface/ife_fields.h"

#include <type_traits>

namespace {

// Picks the kind from the member's type at compile time. The failing assertion depends on T, so it
// stops the build only when a field of an unlisted type is added.
template <typename T> constexpr IfeKind IfeKindOf() {
    if constexpr (std::is_same_v<T, int32_t>)
        return IfeKind::I32;
    else if constexpr (std::is_same_v<T, uint8_t>)
        return IfeKind::U8;
    else if constexpr (std::is_same_v<T, text255>)
        return IfeKind::Text;
    else if constexpr (std::is_same_v<T, float>)
        return IfeKind::F32;
    else
        static_assert(sizeof(T) == 0, "no field kind for this type");
}

// The captureless lambda converts to a plain IfeMember pointer and casts the record to Rec
// unchecked, so each table must be walked with its own record type. Left-out trailing arguments
// keep count false and max 0.
#define IFE_FIELD(Rec, member, what, ...)                                                          \
    IfeField {                                                                                     \
        IfeKindOf<std::remove_cvref_t<decltype(std::declval<Rec &>().member)>>(),                  \
            [](void *r) -> void * { return &static_cast<Rec *>(r)->member; }, #member, what,       \
            __VA_ARGS__                                                                            \
    }

const IfeField kInterfaceFields[] = {
    IFE_FIELD(ife_interface, layerCount, "layer count", true, kIfeMaxLayers),
    IFE_FIELD(ife_interface, param, "parameter"),
};

// Five entries mean five lines per layer, so with 12 lines left IfeRead accepts at most 2 layers.
// glTexture is absent because it is resolved after reading.
const IfeField kLayerFields[] = {
    IFE_FIELD(ife_layer, texName, "texture name"),
    IFE_FIELD(ife_layer, text2, "second line"),
    IFE_FIELD(ife_layer, text3, "third line"),
    IFE_FIELD(ife_layer, keyCount, "key count", true, kIfeMaxKeys),
    IFE_FIELD(ife_layer, blend, "blend mode"), // read as a whole number, kept in 8 bits
};

// The words of a key line, in order.
const IfeField kKeyFields[] = {
    IFE_FIELD(ife_keys, time, "time"),     IFE_FIELD(ife_keys, x, "x"),
    IFE_FIELD(ife_keys, y, "y"),           IFE_FIELD(ife_keys, interp, "curve"),
    IFE_FIELD(ife_keys, angle, "angle"),   IFE_FIELD(ife_keys, width, "width"),
    IFE_FIELD(ife_keys, height, "height"), IFE_FIELD(ife_keys, red, "red"),
    IFE_FIELD(ife_keys, green, "green"),   IFE_FIELD(ife_keys, blue, "blue"),
    IFE_FIELD(ife_keys, alpha, "alpha"),
};

#undef IFE_FIELD

} // namespace

const IfeFieldTable &IfeInterfaceFields() {
    static const IfeFieldTable t{kInterfaceFields, false, "layers"};
    return t;
}

const IfeFieldTable &IfeLayerFields() {
    static const IfeFieldTable t{kLayerFields, false, "keys"};
    return t;
}

// One line per record makes IfeRecordLines give 1 rather than 11, which bounds a layer's key count
// by the lines left.
const IfeFieldTable &IfeKeyFields() {
    static const IfeFieldTable t{kKeyFields, true, nullptr};
    return t;
}

// Returns the first count field, or null for the key table; IfeRead dereferences the result
// unchecked, so it passes only tables that have one.
const IfeField *IfeCountField(const IfeFieldTable &t) {
    for (const IfeField &f : t.fields)
        if (f.count) return &f;
    return nullptr;
}
