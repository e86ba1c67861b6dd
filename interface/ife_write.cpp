// ife_write.cpp -- interface records as interface file text.
#include "interface/ife_write.h"

#include <cmath>
#include <cstdio>

namespace {

// Shortest form that brings the float back exactly; the reader turns non-finite into 0.
void Number(std::string &out, float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", std::isfinite(v) ? double(v) : 0.0);
    out += buf;
}

void Int(std::string &out, long long v) { out += std::to_string(v); }

bool NameFaithful(std::string_view name, const char *what, std::string &why) {
    for (char c : name)
        if (c == '\n' || c == '\r') {
            why = std::string(what) + " holds a line break";
            return false;
        }
    if (!name.empty() && (static_cast<unsigned char>(name.front()) <= 32 ||
                          static_cast<unsigned char>(name.back()) <= 32)) {
        why = std::string(what) + " begins or ends with a blank or control character";
        return false;
    }
    if (!name.empty() && name.front() == '#') {
        why = std::string(what) + " begins with #, which reads as a comment";
        return false;
    }
    return true;
}

} // namespace

std::string IfeText(const ife_interface &ife) {
    std::string out;
    Int(out, static_cast<long long>(ife.layers.size()));
    out += '\n';
    Int(out, ife.param);
    out += '\n';
    for (const ife_layer &l : ife.layers) {
        out.append(l.texName.view()) += '\n';
        out.append(l.text2.view()) += '\n';
        out.append(l.text3.view()) += '\n';
        Int(out, static_cast<long long>(l.keys.size()));
        out += '\n';
        Int(out, l.blend);
        out += '\n';
        for (const ife_keys &k : l.keys) {
            Int(out, k.time);
            const float rest[10] = {k.x,      k.y,   0,       k.angle, k.width,
                                    k.height, k.red, k.green, k.blue,  k.alpha};
            for (int i = 0; i < 10; ++i) {
                out += ' ';
                if (i == 2)
                    Int(out, k.interp);
                else
                    Number(out, rest[i]);
            }
            out += '\n';
        }
    }
    return out;
}

bool IfeTextFaithful(const ife_interface &ife, std::string &why) {
    if (ife.layerCount != static_cast<int32_t>(ife.layers.size())) {
        why = "layerCount " + std::to_string(ife.layerCount) + " but " +
              std::to_string(ife.layers.size()) + " layers";
        return false;
    }
    for (size_t i = 0; i < ife.layers.size(); ++i) {
        const ife_layer &l = ife.layers[i];
        std::string at = "layer " + std::to_string(i) + " ";
        if (l.keyCount != static_cast<int32_t>(l.keys.size())) {
            why = at + "keyCount " + std::to_string(l.keyCount) + " but " +
                  std::to_string(l.keys.size()) + " keys";
            return false;
        }
        if (!NameFaithful(l.texName.view(), (at + "texture name").c_str(), why) ||
            !NameFaithful(l.text2.view(), (at + "second line").c_str(), why) ||
            !NameFaithful(l.text3.view(), (at + "third line").c_str(), why))
            return false;
    }
    return true;
}
