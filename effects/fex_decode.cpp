// fex_decode.cpp -- reading the bytes of an effect project into its contents, every count and
// size checked against the file before anything is allocated.
#include <cstring>

#include "effects/fex.h"

namespace {

// Little-endian reads; the caller has checked the layout against the file.
struct ByteReader {
    const std::vector<uint8_t> &bytes;
    size_t pos = 0;

    int32_t Int32() {
        const uint8_t *p = &bytes[pos];
        pos += 4;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 |
                                    static_cast<uint32_t>(p[3]) << 24);
    }
    text255 Name() {
        const uint8_t *p = &bytes[pos];
        pos += kFexNameSize;
        return text255(std::string_view(reinterpret_cast<const char *>(p + 1), p[0]));
    }
};

} // namespace

bool FexDecode(const std::vector<uint8_t> &bytes, FexFileContents &contents, std::string &error) {
    contents = FexFileContents{};
    // Where the missing part starts, what it is and how far it must reach.
    auto shortAt = [&](uint64_t offset, const std::string &what, uint64_t end) {
        error = "too short at offset " + std::to_string(offset) + ": the " + what + " need " +
                std::to_string(end) + " bytes, the file has " + std::to_string(bytes.size());
        return false;
    };

    ByteReader rd{bytes};
    if (bytes.size() < kFexHeaderSize) return shortAt(0, "header fields", kFexHeaderSize);
    text255 name = rd.Name();
    int32_t reserved[4], counts[3];
    for (int32_t &r : reserved)
        r = rd.Int32();
    for (int32_t &c : counts)
        c = rd.Int32();
    const char *countNames[3] = {"scene count", "interface count", "operator count"};
    for (int i = 0; i < 3; ++i)
        if (counts[i] < 0) {
            error = std::string("negative ") + countNames[i] + " " + std::to_string(counts[i]) +
                    " at offset " + std::to_string(272 + 4 * i);
            return false;
        }
    const uint64_t S = static_cast<uint32_t>(counts[0]), I = static_cast<uint32_t>(counts[1]),
                   O = static_cast<uint32_t>(counts[2]);
    const uint64_t pathsEnd = kFexHeaderSize + kFexNameSize * (S + I);
    if (pathsEnd > bytes.size())
        return shortAt(kFexHeaderSize, "scene and interface paths", pathsEnd);
    const uint64_t opsEnd = pathsEnd + kFexOperatorSize * O;
    if (opsEnd > bytes.size()) return shortAt(pathsEnd, "operator records", opsEnd);
    uint64_t keysEnd = opsEnd;
    for (uint64_t o = 0; o < O; ++o) {
        size_t at = static_cast<size_t>(pathsEnd + o * kFexOperatorSize + 44);
        ByteReader kc{bytes, at};
        int32_t n = kc.Int32();
        if (n < 0) {
            error = "negative key count " + std::to_string(n) + " at offset " + std::to_string(at);
            return false;
        }
        uint64_t keysStart = keysEnd;
        keysEnd += kFexKeySize * static_cast<uint64_t>(n);
        if (keysEnd > bytes.size())
            return shortAt(keysStart, "keys of operator " + std::to_string(o), keysEnd);
    }

    contents.name = name.str();
    std::memcpy(contents.reserved, reserved, sizeof reserved);
    for (uint64_t i = 0; i < S; ++i)
        contents.scenePaths.push_back(rd.Name().str());
    for (uint64_t i = 0; i < I; ++i)
        contents.interfacePaths.push_back(rd.Name().str());
    contents.operators.resize(O);
    for (FEX_Operator &op : contents.operators) {
        op.kind = rd.Int32();
        op.target = rd.Int32();
        std::memcpy(op.param, &bytes[rd.pos], sizeof op.param);
        rd.pos += sizeof op.param;
        rd.Int32(); // key-list reference: meaningless in the file
        op.keycount = rd.Int32();
        op.name = rd.Name();
    }
    for (FEX_Operator &op : contents.operators) {
        op.keys.resize(static_cast<size_t>(op.keycount));
        for (FEX_Key &k : op.keys) {
            k.start = rd.Int32();
            k.end = rd.Int32();
            k.curve = bytes[rd.pos];
            rd.pos += 4; // curve byte and alignment
            k.vs = rd.Int32();
            k.vm = rd.Int32();
            k.ve = rd.Int32();
        }
    }
    return true;
}
