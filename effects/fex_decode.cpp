// fex_decode.cpp -- reading the bytes of an effect project into its contents, every count and
// size checked against the file before anything is allocated.
#include <cstring>

#include "effects/fex.h"
#include "include/data_limits.h"
#include "include/le_bytes.h"

namespace {

// A name field: its length byte and characters; what lies behind the text is dropped.
text255 Name(LeReader &r) { return text255(r.text().view()); }

} // namespace

// Works in two passes: the first checks the counts and sizes against the file length, the second
// reads the records straight through with rd. contents is emptied at the start and filled only
// after the last check, so a false return leaves it empty.
bool FexDecode(const std::vector<uint8_t> &bytes, FexFileContents &contents, std::string &error) {
    contents = FexFileContents{};
    // Where the missing part starts, what it is and how far it must reach.
    auto shortAt = [&](uint64_t offset, const std::string &what, uint64_t end) {
        error = "too short at offset " + std::to_string(offset) + ": the " + what + " need " +
                std::to_string(end) + " bytes, the file has " + std::to_string(bytes.size());
        // Always false, so a check can report and leave in one return statement.
        return false;
    };

    LeReader rd(bytes);
    // 256 bytes of name, 16 reserved and 12 of counts make the 284; no header field is read before
    // the file is known to hold them.
    if (bytes.size() < kFexHeaderSize) return shortAt(0, "header fields", kFexHeaderSize);
    text255 name = Name(rd);
    int32_t reserved[4], counts[3];
    for (int32_t &r : reserved)
        r = rd.i32();
    for (int32_t &c : counts)
        c = rd.i32();
    const char *countNames[3] = {"scene count", "interface count", "operator count"};
    // The counts start at 256 + 16 = 272, so a negative interface count is reported at offset 276.
    for (int i = 0; i < 3; ++i)
        if (counts[i] < 0) {
            error = std::string("negative ") + countNames[i] + " " + std::to_string(counts[i]) +
                    " at offset " + std::to_string(272 + 4 * i);
            return false;
        }
    // No count is negative here, so the casts keep the values, and 64 bits keep the size sums
    // below from wrapping.
    const uint64_t S = static_cast<uint32_t>(counts[0]), I = static_cast<uint32_t>(counts[1]),
                   O = static_cast<uint32_t>(counts[2]);
    if (O > kMaxProjectOperators) {
        error = "operator count " + std::to_string(O) + " at offset 280 is over the limit of " +
                std::to_string(kMaxProjectOperators);
        return false;
    }
    // With 2 scenes, 1 interface and 3 operators the paths end at 284 + 256 * 3 = 1052 and the
    // operator records at 1052 + 304 * 3 = 1964.
    const uint64_t pathsEnd = kFexHeaderSize + kFexNameSize * (S + I);
    if (pathsEnd > bytes.size())
        return shortAt(kFexHeaderSize, "scene and interface paths", pathsEnd);
    const uint64_t opsEnd = pathsEnd + kFexOperatorSize * O;
    if (opsEnd > bytes.size()) return shortAt(pathsEnd, "operator records", opsEnd);
    uint64_t keysEnd = opsEnd;
    for (uint64_t o = 0; o < O; ++o) {
        // The key count follows kind, target, 32 parameter bytes and the key-list reference: 4 + 4
        // + 32 + 4 = 44 bytes into the record.
        size_t at = static_cast<size_t>(pathsEnd + o * kFexOperatorSize + 44);
        LeReader kc(bytes, at);
        int32_t n = kc.i32();
        if (n < 0) {
            error = "negative key count " + std::to_string(n) + " at offset " + std::to_string(at);
            return false;
        }
        if (static_cast<uint64_t>(n) > kMaxOperatorKeys) {
            error = "key count " + std::to_string(n) + " of operator " + std::to_string(o) +
                    " at offset " + std::to_string(at) + " is over the limit of " +
                    std::to_string(kMaxOperatorKeys);
            return false;
        }
        uint64_t keysStart = keysEnd;
        // keysEnd runs on over all operators, because their key lists lie one after another behind
        // the last operator record.
        keysEnd += kFexKeySize * static_cast<uint64_t>(n);
        if (keysEnd > bytes.size())
            return shortAt(keysStart, "keys of operator " + std::to_string(o), keysEnd);
    }

    contents.name = name.str();
    std::memcpy(contents.reserved, reserved, sizeof reserved);
    for (uint64_t i = 0; i < S; ++i)
        contents.scenePaths.push_back(Name(rd).str());
    for (uint64_t i = 0; i < I; ++i)
        contents.interfacePaths.push_back(Name(rd).str());
    contents.operators.resize(O);
    for (FEX_Operator &op : contents.operators) {
        op.kind = rd.i32();
        op.target = rd.i32();
        rd.take(op.param, sizeof op.param);
        // It must still be read, or the key count and name would come from the wrong bytes.
        rd.i32(); // key-list reference: meaningless in the file
        op.keycount = rd.i32();
        op.name = Name(rd);
    }
    for (FEX_Operator &op : contents.operators) {
        // The first pass has shown that this many keys fit in the file, which bounds the
        // allocation.
        op.keys.resize(static_cast<size_t>(op.keycount));
        for (FEX_Key &k : op.keys) {
            k.start = rd.i32();
            k.end = rd.i32();
            k.curve = rd.u8();
            // One curve byte and these three keep the values on a multiple of four and the key at
            // 24 bytes.
            rd.skip(3); // alignment
            k.vs = rd.i32();
            k.vm = rd.i32();
            k.ve = rd.i32();
        }
    }
    return true;
}
