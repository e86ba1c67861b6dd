// fex_fixture.h -- building operators and keys for effect-player tests.
#pragma once

#include <initializer_list>
#include <utility>

#include "effects/fex.h"

inline FEX_Key Key(int32_t start, int32_t end, int32_t vs, int32_t vm, int32_t ve,
                   uint8_t curve = 0) {
    FEX_Key k;
    k.start = start;
    k.end = end;
    k.curve = curve;
    k.vs = vs;
    k.vm = vm;
    k.ve = ve;
    return k;
}

// A key that holds one value over its whole span.
inline FEX_Key Full(int32_t start, int32_t end, int32_t v = 1000) {
    return Key(start, end, v, v, v);
}

// An operator of a kind with its keys and (index, value) parameter bytes.
inline FEX_Operator Op(int32_t kind, std::initializer_list<FEX_Key> keys,
                       std::initializer_list<std::pair<int, uint8_t>> params = {},
                       int32_t target = 0) {
    FEX_Operator op;
    op.kind = kind;
    op.target = target;
    for (auto [i, v] : params)
        op.param[i] = v;
    op.keys = keys;
    op.keycount = static_cast<int32_t>(op.keys.size());
    return op;
}
