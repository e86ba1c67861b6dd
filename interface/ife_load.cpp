// ife_load.cpp -- reading interface files and resolving their layer textures.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <type_traits>
#include <vector>

#include "engine/gl.h"
#include "engine/paths.h"
#include "engine/registry.h"
#include "include/data_limits.h"
#include "interface/ife.h"
#include "interface/ife_fields.h"
#include "modules/base/file_read.h"
#include "textures/texture_manager.h"

namespace {

// The file's lines, read once, with a cursor and the value-line rules.
struct LineReader {
    std::vector<std::string> lines;
    size_t next = 0;
    size_t lineNo = 0; // 1-based number of the last line handed out

    static std::string Trim(std::string_view s) {
        size_t b = 0, e = s.size();
        while (b < e && static_cast<unsigned char>(s[b]) <= 32)
            ++b;
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
            --e;
        return std::string(s.substr(b, e - b));
    }

    // The next value: comments (and the empty lines right after one) skipped, at most
    // 255 characters kept, blanks trimmed. Empty at the end of the file.
    std::string Value() {
        bool afterComment = false;
        while (next < lines.size()) {
            const std::string &raw = lines[next++];
            if (!raw.empty() && raw[0] == '#') {
                afterComment = true;
                continue;
            }
            if (raw.empty() && afterComment) continue;
            lineNo = next;
            return Trim(std::string_view(raw).substr(0, 255));
        }
        lineNo = lines.size() + 1;
        return std::string();
    }

    size_t Remaining() const { return lines.size() - next; }
};

void SplitLines(std::string_view text, std::vector<std::string> &out) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line(text.substr(at, end - at));
        if (!line.empty() && line.back() == '\r') line.pop_back(); // CR LF files
        out.push_back(std::move(line));
        at = end + 1;
    }
}

bool ReadLines(const std::string &path, std::vector<std::string> &out, std::string &error) {
    std::string text;
    if (!ReadWholeFile(path, text, error, kMaxInterfaceBytes)) return false;
    SplitLines(text, out);
    return true;
}

// A whole decimal integer, optional sign; anything else is refused.
bool ParseInt(const std::string &s, int32_t &out) {
    if (s.empty()) return false;
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return false;
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A key word: sign, digits, optional fraction and exponent. Anything else reads as 0.
double ParseKeyNumber(const std::string &w) {
    size_t i = 0, n = w.size();
    if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && w[i] >= '0' && w[i] <= '9')
        ++i, ++digits;
    if (i < n && w[i] == '.') {
        ++i;
        while (i < n && w[i] >= '0' && w[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < n && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && w[i] >= '0' && w[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0) return 0.0;
    }
    if (i != n) return 0.0;
    double v = std::strtod(w.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// Nearest integer, halves to even, held inside the 32-bit range.
int32_t RoundEven(double v) {
    double r = std::nearbyint(v);
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// A key line: word n, between the (n-1)-th and n-th single space, is the key's n-th field (two
// spaces make an empty word); missing words read as 0.
ife_keys ParseKeyLine(const std::string &line) {
    ife_keys k;
    size_t start = 0;
    bool more = true;
    for (const IfeField &f : IfeKeyFields().fields) {
        double v = 0.0;
        if (more) {
            size_t sp = line.find(' ', start);
            size_t end = sp == std::string::npos ? line.size() : sp;
            v = ParseKeyNumber(LineReader::Trim(std::string_view(line).substr(start, end - start)));
            more = sp != std::string::npos;
            start = sp + 1;
        }
        IfeVisit(f, &k, [&](auto &member) {
            using T = std::remove_cvref_t<decltype(member)>;
            if constexpr (std::is_same_v<T, float>)
                member = static_cast<float>(v);
            else if constexpr (std::is_same_v<T, int32_t>)
                member = RoundEven(v);
            // key lines hold numbers only: no text or byte fields
        });
    }
    return k;
}

// The GL name for a layer's texture name.
int32_t ResolveTexture(const text255 &name, std::string_view dir,
                       const IfeRenderTextures &renderTextures) {
    std::string_view n = name.view();
    if (n == "RT") return static_cast<int32_t>(renderTextures.frame);
    if (n == "GLOW") return static_cast<int32_t>(renderTextures.glow);
    if (n.size() == 8 && n.substr(0, 3) == "BUF" && n[3] >= '0' && n[3] <= '7' &&
        n.substr(4) == ".JPG")
        return static_cast<int32_t>(renderTextures.name[n[3] - '0']);
    if (n.substr(0, 3) == "BUF") return 0;
    std::string path = std::string(dir) + "/" + std::string(BaseName(n));
    return static_cast<int32_t>(TexLoad(path, 1));
}

// Interface files' lines, by host path and version: a file that many parts name is read
// from disk once. The records are parsed per load, so that each owns its blocks (counted
// under their tags) and takes its own texture references.
struct ReadCacheEntry {
    FileStamp stamp;
    std::vector<std::string> lines;
};
std::map<std::string, ReadCacheEntry> readCache;

bool CachedLines(const std::string &host, std::vector<std::string> &lines, std::string &error) {
    FileStamp stamp;
    const bool stamped = StampFile(host, stamp);
    if (stamped) {
        auto hit = readCache.find(host);
        if (hit != readCache.end() && hit->second.stamp == stamp) {
            lines = hit->second.lines;
            return true;
        }
    }
    if (!ReadLines(host, lines, error)) return false;
    if (stamped) readCache[host] = {stamp, lines};
    return true;
}

// The records of a file's lines; on a problem the record is left empty.
bool ParseLines(ife_interface &ife, LineReader &rd, std::string_view file, std::string &error) {
    auto fail = [&](const std::string &what) {
        error = std::string(file) + ": line " + std::to_string(rd.lineNo) + ": " + what;
        ife.layers.clear();
        ife.layerCount = 0;
        return false;
    };
    auto readInt = [&](const char *what, int32_t &out) {
        std::string v = rd.Value();
        if (ParseInt(v, out)) return true;
        fail(std::string("bad ") + what + " \"" + v + "\" (a whole number is expected)");
        return false;
    };

    // The fields of one record, a line each, in table order. Its count is checked after the
    // whole record is read, naming the line that holds it.
    int32_t count = 0;
    size_t countLine = 0;
    auto readRecord = [&](const IfeFieldTable &table, void *record) {
        for (const IfeField &f : table.fields) {
            bool ok = IfeVisit(f, record, [&](auto &member) {
                using T = std::remove_cvref_t<decltype(member)>;
                if constexpr (std::is_same_v<T, text255>) {
                    member.assign(rd.Value());
                } else {
                    int32_t v = 0;
                    if (!readInt(f.what, v)) return false;
                    member = static_cast<T>(v); // a blend mode is kept in 8 bits
                    if (f.count) count = v, countLine = rd.lineNo;
                }
                return true;
            });
            if (!ok) return false;
        }
        return true;
    };
    // Refuses a count of records the rest of the file cannot hold (each takes at least
    // IfeRecordLines of the items' table). Layer counts also say how many would fit.
    auto countFits = [&](const IfeFieldTable &table, const IfeFieldTable &items, bool sayMost) {
        const IfeField &f = *IfeCountField(table);
        const size_t fit = rd.Remaining() / IfeRecordLines(items);
        if (count >= 0 && count <= f.max && static_cast<size_t>(count) <= fit) return true;
        rd.lineNo = countLine;
        std::string what =
            std::string(f.what) + " " + std::to_string(count) + " is more than the file holds";
        if (sayMost) what += " (at most " + std::to_string(std::min<size_t>(f.max, fit)) + ")";
        fail(what);
        return false;
    };

    if (!readRecord(IfeInterfaceFields(), &ife) ||
        !countFits(IfeInterfaceFields(), IfeLayerFields(), true))
        return false;
    ife.layers.resize(static_cast<size_t>(count));
    for (ife_layer &layer : ife.layers) {
        if (!readRecord(IfeLayerFields(), &layer) ||
            !countFits(IfeLayerFields(), IfeKeyFields(), false))
            return false;
        layer.keys.reserve(static_cast<size_t>(count));
        for (int32_t k = 0; k < layer.keyCount; ++k)
            layer.keys.push_back(ParseKeyLine(rd.Value()));
    }
    return true;
}

} // namespace

bool IfeRead(ife_interface &ife, std::string_view file, std::string &error) {
    ife.layerCount = 0;
    ife.param = 0;
    ife.layers.clear();

    std::string host = HostPath(file);
    LineReader rd;
    if (!NamesAFile(host)) {
        error =
            "cannot read interface file " + std::string(file) + " (" + host + "): not a file name";
        return false;
    }
    std::string readError;
    if (!CachedLines(host, rd.lines, readError)) {
        error = "cannot read interface file " + std::string(file) + " (" + host + "): " + readError;
        return false;
    }
    return ParseLines(ife, rd, file, error);
}

bool IfeParse(ife_interface &ife, std::string_view text, std::string_view file,
              std::string &error) {
    ife.layerCount = 0;
    ife.param = 0;
    ife.layers.clear();
    if (text.size() > kMaxInterfaceBytes) {
        error = std::string(file) + ": " + std::to_string(text.size()) +
                " bytes, more than an interface file may hold";
        return false;
    }
    LineReader rd;
    SplitLines(text, rd.lines);
    return ParseLines(ife, rd, file, error);
}

bool IfeLoad(ife_interface &ife, std::string_view file, std::string_view dir,
             const IfeRenderTextures &renderTextures, std::string &error) {
    LogLine(std::string("[ife] load: ") + std::string(file));
    // The whole file is read and checked first, so a bad file loads no texture.
    if (!IfeRead(ife, file, error)) return false;
    for (ife_layer &layer : ife.layers) {
        layer.glTexture = ResolveTexture(layer.texName, dir, renderTextures);
        // Clamp whatever texture is bound now: the layer's own when it was just created.
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    return true;
}

void IfeFree(ife_interface &ife) {
    if (ife.layerCount > 0)
        for (ife_layer &l : ife.layers)
            TexRelease(static_cast<uint32_t>(l.glTexture));
    ife.layers.clear();
    ife.layers.shrink_to_fit();
    ife.layerCount = 0;
}

void IfeTakeLayers(ife_interface &slot, const ife_interface &edited, std::string_view dir,
                   const IfeRenderTextures &renderTextures) {
    ife_interface next = edited;
    next.layerCount = static_cast<int32_t>(next.layers.size());
    // Each old layer holds one texture request: a new layer of the same name takes it over
    // (nothing is read again, a missing file is not reported again), the rest are released.
    std::vector<bool> handedOn(slot.layers.size(), false);
    for (ife_layer &layer : next.layers) {
        size_t from = 0;
        while (from < slot.layers.size() &&
               (handedOn[from] || !(slot.layers[from].texName == layer.texName)))
            ++from;
        if (from < slot.layers.size()) {
            handedOn[from] = true;
            layer.glTexture = slot.layers[from].glTexture;
            continue;
        }
        // Only a texture just made is clamped (TexLoad leaves it bound): one that is already
        // loaded may be someone else's, and a bound texture the show left is not ours.
        const int before = TexNodesInUse();
        layer.glTexture = ResolveTexture(layer.texName, dir, renderTextures);
        if (TexNodesInUse() > before) {
            qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        }
    }
    if (slot.layerCount > 0)
        for (size_t i = 0; i < slot.layers.size(); ++i)
            if (!handedOn[i]) TexRelease(static_cast<uint32_t>(slot.layers[i].glTexture));
    slot = std::move(next);
}
