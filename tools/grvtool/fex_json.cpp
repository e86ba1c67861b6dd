// fex_json.cpp -- effect projects as JSON text and back.
//
// A name field is a JSON string when its bytes are UTF-8, otherwise {"hex": "..."} with the
// bytes in hexadecimal, so that any name comes back unchanged. Operators are shown by the
// kinds table's names: the kind's name and its named parameters, typed; an operator turned
// off (its kind stored negated) as its kind's name with "off": true.
#include "tools/grvtool/fex_json.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <limits>

#include "effects/fex_kinds.h"
#include "include/json_error.h"
#include "engine/paths.h"
#include "modules/base/file_read.h"
#include "modules/base/file_write.h"
#include "tools/grvtool/fail.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Tells whether s is UTF-8 by letting the library try: dump() in its default strict mode throws
// type_error on an invalid byte sequence, so the text it makes is thrown away and only the throw
// counts. NameJson relies on this so that no name can make a later dump() throw.
bool IsUtf8(const std::string &s) {
    try {
        (void)json(s).dump();
        return true;
    } catch (const json::type_error &) {
        return false;
    }
}

// Picks the form of a name field that Reader::Name reads back. The bytes FF 41 are not UTF-8, so
// they become {"hex": "ff41"}; the empty string is valid UTF-8 and stays "".
ordered_json NameJson(const std::string &s) {
    if (IsUtf8(s)) return s;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned because plain char may be signed: the byte FF would then be
    // -1, and c >> 4 would index before the start of digits.
    for (unsigned char c : s) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return {{"hex", hex}};
}

ordered_json PathsJson(const std::vector<std::string> &paths) {
    ordered_json out = ordered_json::array();
    for (const std::string &p : paths)
        out.push_back({{"path", NameJson(p)}, {"base", NameJson(std::string(FexBaseName(p)))}});
    return out;
}

// Reads the fields of one JSON value, naming the value's path in every error.
class Reader {
  public:
    std::string error;

    // Records the problem unless one is already recorded, so an early cause is not overwritten by
    // a later one, and returns false so that callers can write return Fail(...). An empty path
    // stands for the whole document and is shown as (top).
    bool Fail(const std::string &path, const std::string &problem) {
        if (error.empty()) error = (path.empty() ? std::string("(top)") : path) + ": " + problem;
        return false;
    }
    static std::string Field(const std::string &path, const std::string &key) {
        return path.empty() ? key : path + "." + key;
    }
    static std::string Index(const std::string &path, size_t i) {
        return path + "[" + std::to_string(i) + "]";
    }

    // An object holding only the given fields.
    bool Object(const json &j, const std::string &path, std::initializer_list<const char *> keys) {
        if (!j.is_object()) return Fail(path, "expected an object");
        // Unknown fields are errors, so a misspelt optional field such as "of" for "off" is
        // reported instead of being ignored. Presence is not checked here: a missing required
        // field fails in Get.
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char *k : keys)
                known = known || it.key() == k;
            if (!known) return Fail(Field(path, it.key()), "unknown field");
        }
        return true;
    }
    // Looks up a required field; null means that its absence is already recorded. The pointer
    // refers into obj, so it holds only while the document is alive and unchanged. Optional fields
    // are looked up with find() directly instead.
    const json *Get(const json &obj, const std::string &path, const char *key) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            Fail(Field(path, key), "missing");
            return nullptr;
        }
        return &*it;
    }
    bool Array(const json &j, const std::string &path) {
        return j.is_array() || Fail(path, "expected an array");
    }

    // The base of Int32 and Byte, also used for named parameters. hi must not be negative, since
    // it is compared as unsigned. Numbers with a fraction or an exponent, such as 3.0, are floats
    // to the library and are refused.
    bool Int(const json &j, const std::string &path, int64_t lo, int64_t hi, int64_t &out) {
        // The library keeps non-negative integers from parsed text as unsigned, and
        // is_number_integer() is true for them too, so this branch must come first. Comparing
        // before the cast matters: 18446744073709551615 converted straight to int64_t would become
        // -1.
        if (j.is_number_unsigned()) {
            uint64_t u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(hi)) return OutOfRange(path, std::to_string(u), lo, hi);
            out = static_cast<int64_t>(u);
            return true;
        }
        if (!j.is_number_integer()) return Fail(path, "expected an integer");
        out = j.get<int64_t>();
        if (out < lo || out > hi) return OutOfRange(path, std::to_string(out), lo, hi);
        return true;
    }
    bool Int32(const json &j, const std::string &path, int32_t &out) {
        int64_t v = 0;
        if (!Int(j, path, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                 v))
            return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Byte(const json &j, const std::string &path, uint8_t &out) {
        int64_t v = 0;
        if (!Int(j, path, 0, 255, v)) return false;
        out = static_cast<uint8_t>(v);
        return true;
    }
    bool Int32Field(const json &obj, const std::string &path, const char *key, int32_t &out) {
        const json *v = Get(obj, path, key);
        return v && Int32(*v, Field(path, key), out);
    }

    // A name field: a string, or {"hex": "..."}; at most 255 bytes either way.
    bool Name(const json &j, const std::string &path, std::string &out) {
        if (j.is_string()) {
            out = j.get<std::string>();
        } else if (j.is_object()) {
            if (!Object(j, path, {"hex"})) return false;
            const json *h = Get(j, path, "hex");
            if (!h) return false;
            std::string where = Field(path, "hex");
            if (!h->is_string()) return Fail(where, "expected a string");
            const std::string &hex = h->get_ref<const std::string &>();
            // Two digits make a byte, so the length must be even; this also keeps hex[i + 1] in
            // the loop below within the string. An empty hex string is an empty name.
            if (hex.size() % 2) return Fail(where, "odd number of hexadecimal digits");
            out.clear();
            for (size_t i = 0; i < hex.size(); i += 2) {
                int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
                if (hi < 0 || lo < 0)
                    return Fail(where, "not a hexadecimal digit at character " + std::to_string(i));
                // Puts the high digit first, undoing NameJson: "4f" gives 4 * 16 + 15 = 79.
                // Capital digits are read too, though NameJson writes small ones.
                out += static_cast<char>(hi * 16 + lo);
            }
        } else {
            return Fail(path, "expected a string or {\"hex\": ...}");
        }
        // The limit is on the decoded bytes, so up to 510 hexadecimal digits pass. ReadOperator
        // hands the result to text255; the paths and the project name are held to the same limit.
        if (out.size() > 255)
            return Fail(path, "longer than 255 bytes (" + std::to_string(out.size()) + ")");
        return true;
    }

    // The optional count field beside a list must agree with the list.
    bool Count(const json &obj, const std::string &path, const char *key, size_t n,
               const char *list) {
        // The list decides how many entries there are; the count is only a cross-check. With two
        // keys, a keycount of 3 fails as "3, but keys has 2 entries", so someone who adds a key
        // can either correct the count or delete it.
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        int32_t c;
        if (!Int32(*it, Field(path, key), c)) return false;
        if (c < 0 || static_cast<size_t>(c) != n)
            return Fail(Field(path, key), std::to_string(c) + ", but " + list + " has " +
                                              std::to_string(n) + " entries");
        return true;
    }

  private:
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool OutOfRange(const std::string &path, const std::string &v, int64_t lo, int64_t hi) {
        return Fail(path,
                    v + " is out of the range " + std::to_string(lo) + " to " + std::to_string(hi));
    }
};

// Reads the scenes or the interfaces list. Entries are appended to out, so the caller must pass an
// empty list; FexFromJson has just reset the contents when it calls this.
bool ReadPaths(Reader &rd, const json &top, const char *key, std::vector<std::string> &out) {
    const json *list = rd.Get(top, "", key);
    if (!list || !rd.Array(*list, key)) return false;
    for (size_t i = 0; i < list->size(); ++i) {
        std::string path = Reader::Index(key, i);
        const json &e = (*list)[i];
        if (!rd.Object(e, path, {"path", "base"})) return false;
        const json *p = rd.Get(e, path, "path");
        std::string value;
        if (!p || !rd.Name(*p, Reader::Field(path, "path"), value)) return false;
        // The base name is shown for reading; when given it must agree with the path.
        auto b = e.find("base");
        if (b != e.end()) {
            std::string base;
            if (!rd.Name(*b, Reader::Field(path, "base"), base)) return false;
            if (base != FexBaseName(value))
                return rd.Fail(Reader::Field(path, "base"),
                               "\"" + base + "\" is not the base name of the path");
        }
        out.push_back(value);
    }
    return true;
}

bool ReadKey(Reader &rd, const json &j, const std::string &path, FEX_Key &k) {
    if (!rd.Object(j, path, {"start", "end", "curve", "vs", "vm", "ve"})) return false;
    const json *curve;
    // The chain stops at the first field that fails, so k may be left half filled. curve is set
    // inside the chain because Byte needs the pointer that Get returns, and it is dereferenced
    // only after the test that it is not null.
    return rd.Int32Field(j, path, "start", k.start) && rd.Int32Field(j, path, "end", k.end) &&
           (curve = rd.Get(j, path, "curve")) &&
           rd.Byte(*curve, Reader::Field(path, "curve"), k.curve) &&
           rd.Int32Field(j, path, "vs", k.vs) && rd.Int32Field(j, path, "vm", k.vm) &&
           rd.Int32Field(j, path, "ve", k.ve);
}

// The kind: a name from the kinds table or a number.
bool ReadKind(Reader &rd, const json &j, const std::string &path, int32_t &kind) {
    if (j.is_string()) {
        const FexKindInfo *k = FexKindByName(j.get_ref<const std::string &>());
        if (!k)
            return rd.Fail(path, "unknown kind \"" + j.get<std::string>() +
                                     "\" (grvtool fex kinds lists them)");
        kind = k->kind;
        return true;
    }
    // Int32 would refuse a non-integer as well; this test comes first so that the message also
    // offers a kind name. Numbers are not looked up in the table, so a kind it does not know still
    // passes, as does a negative one.
    if (!j.is_number_integer()) return rd.Fail(path, "expected a kind name or an integer");
    return rd.Int32(j, path, kind);
}

// One named parameter's value, checked against its type and range, into its bytes.
bool ReadParam(Reader &rd, const json &j, const std::string &path, const FexParamInfo &p,
               uint8_t *param) {
    const std::string range = std::to_string(p.min) + " to " + std::to_string(p.max);
    switch (p.type) {
    case FexParamType::Flag:
        if (!j.is_boolean()) return rd.Fail(path, "expected true or false");
        param[p.offset] = j.get<bool>() ? 1 : 0;
        return true;
    case FexParamType::Colour: {
        if (!j.is_array() || j.size() != 3)
            return rd.Fail(path, "expected [red, green, blue], each " + range);
        for (size_t i = 0; i < 3; ++i) {
            int64_t v;
            if (!rd.Int(j[i], Reader::Index(path, i), p.min, p.max, v)) return false;
            param[p.offset + i] = static_cast<uint8_t>(v);
        }
        return true;
    }
    default: {
        if (!j.is_number_integer()) return rd.Fail(path, "expected an integer, " + range);
        int64_t v;
        if (!rd.Int(j, path, p.min, p.max, v)) return false;
        // Low byte first: 300 is 1 * 256 + 44, so the first byte gets 44 and, for U16, the next
        // one gets 1. NamedParams puts them together the same way. Other types that reach this
        // case fill one byte only.
        param[p.offset] = static_cast<uint8_t>(v & 255);
        if (p.type == FexParamType::U16) param[p.offset + 1] = static_cast<uint8_t>(v >> 8);
        return true;
    }
    }
}

// Fills one operator. The kind is read first because it selects the table of named parameters, and
// off may then negate it. op must arrive with its param bytes at zero, or the test for bytes given
// twice would fire on old values.
bool ReadOperator(Reader &rd, const json &j, const std::string &path, FEX_Operator &op) {
    if (!rd.Object(j, path,
                   {"kind", "off", "target", "param", "params", "keycount", "name", "keys"}))
        return false;
    const json *kind = rd.Get(j, path, "kind");
    if (!kind || !ReadKind(rd, *kind, Reader::Field(path, "kind"), op.kind)) return false;
    // An operator turned off (in the editor) is stored as its kind negated.
    auto off = j.find("off");
    if (off != j.end()) {
        std::string where = Reader::Field(path, "off");
        if (!off->is_boolean()) return rd.Fail(where, "expected true or false");
        if (off->get<bool>()) {
            if (op.kind <= 0)
                return rd.Fail(where, "kind " + std::to_string(op.kind) +
                                          " cannot be turned off: only a kind above 0 is "
                                          "stored negated");
            op.kind = FexTurnOperator(op.kind, false);
        }
    }
    if (!rd.Int32Field(j, path, "target", op.target)) return false;
    // The raw bytes, when given, come first; named parameters then fill their own bytes,
    // which the raw list must leave at zero.
    auto param = j.find("param");
    std::string ppath = Reader::Field(path, "param");
    if (param != j.end()) {
        if (!rd.Array(*param, ppath)) return false;
        if (param->size() != sizeof op.param)
            return rd.Fail(ppath, "expected 32 bytes, found " + std::to_string(param->size()));
        for (size_t i = 0; i < sizeof op.param; ++i)
            if (!rd.Byte((*param)[i], Reader::Index(ppath, i), op.param[i])) return false;
    }
    auto params = j.find("params");
    if (params != j.end()) {
        std::string npath = Reader::Field(path, "params");
        if (!params->is_object()) return rd.Fail(npath, "expected an object");
        // op.kind may have been negated above, so the base kind is looked up; an operator that is
        // turned off keeps the same named parameters.
        const FexKindInfo *k = FexKindByCode(FexBaseKind(op.kind));
        // The json type keeps object keys sorted, so parameters are handled in alphabetical order,
        // not in the order of the text; with several mistakes the alphabetically first one is
        // reported.
        for (auto it = params->begin(); it != params->end(); ++it) {
            std::string where = Reader::Field(npath, it.key());
            const FexParamInfo *p = nullptr;
            if (k)
                for (const FexParamInfo &q : k->params)
                    if (it.key() == q.name) p = &q;
            if (!p)
                return rd.Fail(where, k ? "kind " + std::string(k->name) + " has no parameter " +
                                              it.key() + " (grvtool fex kinds lists them)"
                                        : "kind " + std::to_string(op.kind) +
                                              " has no named parameters: use param");
            // Every byte the parameter covers must still be zero, whether the raw list or a
            // parameter read before could have set it. If param holds 7 at byte 5 and a named
            // parameter sits at offset 5, the build fails instead of choosing one of them. A raw
            // zero counts as not given.
            for (int b = 0; b < FexParamSize(p->type); ++b)
                if (op.param[p->offset + b])
                    return rd.Fail(Reader::Index(ppath, p->offset + b),
                                   "this byte is also given by params." + it.key() +
                                       ": give it once");
            if (!ReadParam(rd, *it, where, *p, op.param)) return false;
        }
    }
    const json *name = rd.Get(j, path, "name");
    std::string n;
    if (!name || !rd.Name(*name, Reader::Field(path, "name"), n)) return false;
    op.name = text255(n);
    const json *keys = rd.Get(j, path, "keys");
    std::string kpath = Reader::Field(path, "keys");
    if (!keys || !rd.Array(*keys, kpath)) return false;
    op.keys.resize(keys->size());
    for (size_t i = 0; i < keys->size(); ++i)
        if (!ReadKey(rd, (*keys)[i], Reader::Index(kpath, i), op.keys[i])) return false;
    op.keycount = static_cast<int32_t>(op.keys.size());
    return rd.Count(j, path, "keycount", op.keys.size(), "keys");
}

// The named parameters of an operator whose kind the table knows, and in leftover the
// bytes they cannot show (bytes no parameter names, or a value outside its parameter's
// range), so that the two together give every byte back.
ordered_json NamedParams(const FEX_Operator &op, const FexKindInfo &k, uint8_t *leftover) {
    // Starts as a full copy; each parameter shown by name then clears its own bytes, so what stays
    // non-zero is what the names miss. FexToJson writes those bytes as param, and ReadOperator
    // merges the two again.
    std::copy(op.param, op.param + sizeof op.param, leftover);
    ordered_json out = ordered_json::object();
    for (const FexParamInfo &p : k.params) {
        const uint8_t *b = op.param + p.offset;
        ordered_json v;
        switch (p.type) {
        case FexParamType::Flag:
            // A flag byte of 2 would come back as 1 if it were shown as true, so it stays in
            // leftover; continue skips both the output and the clearing.
            if (b[0] > 1) continue;
            v = b[0] == 1;
            break;
        case FexParamType::Colour:
            v = {b[0], b[1], b[2]};
            break;
        case FexParamType::U16:
            v = b[0] + 256 * b[1];
            break;
        default:
            if (b[0] < p.min || b[0] > p.max) continue;
            v = b[0];
            break;
        }
        out[p.name] = v;
        for (int i = 0; i < FexParamSize(p.type); ++i)
            leftover[p.offset + i] = 0;
    }
    return out;
}

// JSON for a person to edit: a list or record of plain values on one line (parameter bytes,
// a key), everything else one field per line.
void Print(std::string &out, const ordered_json &j, int indent) {
    // Decides between one line and many: flat means that no element is itself an array or object.
    // A key record or the 32 parameter bytes qualify; a params object holding a colour does not,
    // because the colour is a list of its own.
    bool flat = j.is_structured();
    for (const auto &e : j)
        flat = flat && !e.is_structured();
    if (!j.is_structured() || flat || j.empty()) {
        out += j.dump();
        return;
    }
    const std::string pad(static_cast<size_t>(indent + 1), ' ');
    out += j.is_object() ? "{\n" : "[\n";
    size_t n = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
        out += pad;
        if (j.is_object()) out += ordered_json(it.key()).dump() + ": ";
        Print(out, *it, indent + 1);
        out += ++n < j.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<size_t>(indent), ' ') + (j.is_object() ? "}" : "]");
}

} // namespace

ordered_json FexToJson(const FexFileContents &c, bool raw) {
    ordered_json ops = ordered_json::array();
    for (const FEX_Operator &op : c.operators) {
        ordered_json keys = ordered_json::array();
        for (const FEX_Key &k : op.keys)
            keys.push_back({{"start", k.start},
                            {"end", k.end},
                            {"curve", k.curve},
                            {"vs", k.vs},
                            {"vm", k.vm},
                            {"ve", k.ve}});
        // off is used only where the table knows the kind. An unknown negative kind is written as
        // its signed number without off, and ReadKind takes it back unchanged.
        const FexKindInfo *kind = FexKindByCode(FexBaseKind(op.kind));
        const bool off = kind && !FexOperatorOn(op.kind);
        ordered_json o;
        o["kind"] = kind ? ordered_json(kind->name) : ordered_json(op.kind);
        if (off) o["off"] = true;
        o["target"] = op.target;
        uint8_t leftover[sizeof op.param];
        // Needed when NamedParams is not called: for raw output or an unknown kind, leftover must
        // hold the full parameter bytes.
        std::copy(op.param, op.param + sizeof op.param, leftover);
        if (kind && !raw) o["params"] = NamedParams(op, *kind, leftover);
        // param is left out when nothing remains, and ReadOperator then does not touch the bytes
        // it would have set. With raw it is written even if all are zero, since no names stand in
        // for it.
        if (raw || std::any_of(leftover, leftover + sizeof leftover, [](uint8_t b) { return b; }))
            o["param"] = std::vector<int>(leftover, leftover + sizeof leftover);
        o["keycount"] = op.keys.size();
        o["name"] = NameJson(op.name.str());
        o["keys"] = keys;
        ops.push_back(o);
    }
    return {{"name", NameJson(c.name)},
            {"reserved", {c.reserved[0], c.reserved[1], c.reserved[2], c.reserved[3]}},
            {"scenecount", c.scenePaths.size()},
            {"interfacecount", c.interfacePaths.size()},
            {"operatorcount", c.operators.size()},
            {"scenes", PathsJson(c.scenePaths)},
            {"interfaces", PathsJson(c.interfacePaths)},
            {"operators", ops}};
}

bool FexFromJson(const json &j, FexFileContents &c, std::string &error) {
    // Clears the output first, so nothing from an earlier use survives. After a failure c holds
    // whatever was read up to that point and must not be used.
    c = FexFileContents{};
    Reader rd;
    auto done = [&](bool ok) {
        if (!ok) error = rd.error;
        return ok;
    };
    if (!rd.Object(j, "",
                   {"name", "reserved", "scenecount", "interfacecount", "operatorcount", "scenes",
                    "interfaces", "operators"}))
        return done(false);
    const json *name = rd.Get(j, "", "name");
    if (!name || !rd.Name(*name, "name", c.name)) return done(false);
    const json *reserved = rd.Get(j, "", "reserved");
    if (!reserved || !rd.Array(*reserved, "reserved")) return done(false);
    if (reserved->size() != 4)
        return done(
            rd.Fail("reserved", "expected 4 integers, found " + std::to_string(reserved->size())));
    for (size_t i = 0; i < 4; ++i)
        if (!rd.Int32((*reserved)[i], Reader::Index("reserved", i), c.reserved[i]))
            return done(false);
    if (!ReadPaths(rd, j, "scenes", c.scenePaths) ||
        !ReadPaths(rd, j, "interfaces", c.interfacePaths))
        return done(false);
    const json *ops = rd.Get(j, "", "operators");
    if (!ops || !rd.Array(*ops, "operators")) return done(false);
    c.operators.resize(ops->size());
    for (size_t i = 0; i < ops->size(); ++i)
        if (!ReadOperator(rd, (*ops)[i], Reader::Index("operators", i), c.operators[i]))
            return done(false);
    if (!rd.Count(j, "", "scenecount", c.scenePaths.size(), "scenes") ||
        !rd.Count(j, "", "interfacecount", c.interfacePaths.size(), "interfaces") ||
        !rd.Count(j, "", "operatorcount", c.operators.size(), "operators"))
        return done(false);
    // A target past the lists would draw nothing, silently.
    std::string why;
    // Runs last because targets can be judged only once the path lists are complete. A negative
    // result means that there is no bad target; otherwise bad is the operator's position, used to
    // build a path such as operators[3].target.
    const long bad = FexFirstBadTarget(c, why);
    if (bad >= 0)
        return done(rd.Fail(Reader::Field(Reader::Index("operators", size_t(bad)), "target"), why));
    return done(true);
}

std::string FexJsonText(const FexFileContents &contents, bool raw) {
    std::string text;
    Print(text, FexToJson(contents, raw), 0);
    return text;
}

bool FexBuildBytes(const std::string &text, std::vector<uint8_t> &bytes, std::string &error) {
    json j;
    try {
        // Syntax errors come as exceptions and are turned into text here; mistakes in the content
        // come from FexFromJson as a return value with error already filled.
        j = json::parse(text);
    } catch (const json::exception &e) {
        error = "not JSON: " + JsonErrorText(e.what());
        return false;
    }
    FexFileContents contents;
    if (!FexFromJson(j, contents, error)) return false;
    bytes = FexEncode(contents);
    return true;
}

int RunFexDump(const std::string &file, bool raw) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(file, bytes, error)) return Fail("cannot read " + file + ": " + error);
    FexFileContents contents;
    if (!FexDecode(bytes, contents, error)) return Fail(file + ": " + error);
    // The JSON holds every field the player reads; say so when the file also holds bytes
    // the player ignores, which a build writes as zeros.
    std::vector<uint8_t> again = FexEncode(contents);
    // Encoding the decoded contents again shows what a build of this JSON would produce; any
    // difference is data that the JSON does not carry. It is a warning only: the dump goes on and
    // the exit code is not affected.
    if (again != bytes) {
        size_t at = 0;
        while (at < again.size() && at < bytes.size() && again[at] == bytes[at])
            ++at;
        std::fprintf(stderr,
                     "grvtool: warning: %s: bytes the player ignores are not zero (first at "
                     "offset %zu); fex build writes zeros there\n",
                     file.c_str(), at);
    }
    std::cout << FexJsonText(contents, raw) << "\n";
    return std::cout.good() ? 0 : Fail("cannot write the JSON to standard output");
}

int RunFexBuild(const std::string &jsonFile, const std::string &out) {
    std::string text;
    std::string error;
    if (!ReadWholeFile(jsonFile, text, error))
        return Fail("cannot read " + jsonFile + ": " + error);
    std::vector<uint8_t> bytes;
    // The output file is written only after the whole text has been checked and encoded, so bad
    // JSON leaves an existing file as it was.
    if (!FexBuildBytes(text, bytes, error)) return Fail(jsonFile + ": " + error);
    if (!WriteFileNamed(out, bytes.data(), bytes.size(), error)) return Fail(error);
    return 0;
}
