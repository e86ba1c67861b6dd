// grvtool.cpp -- inspect and convert scene files (JSON dump, config text, geometry dump)
// interface files (JSON dump) and effect projects (JSON dump and build).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "effects/fex_kinds.h"
#include "interface/ife.h"
#include "interface/ife_fields.h"
#include "modules/base/base.h"
#include "scene/config.h"
#include "scene/fields.h"
#include "scene/loader.h"
#include "scene/writer.h"
#include "tools/grvtool/fex_json.h"
#include "tools/grvtool/fail.h"
#include "tools/grvtool/import.h"
#include "tools/grvtool/new_show.h"
#include "tools/grvtool/view.h"

using nlohmann::ordered_json;

namespace {

// One J overload per value type, so the field visitors can call J on whatever member they are
// given. The bytes of a text are passed on unchecked; if they are not UTF-8, it is the final
// dump() call in main that must cope.
ordered_json J(const text255 &t) { return t.str(); }
ordered_json J(const GRV_VECTOR &v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }
ordered_json J(const GRV_RGB &c) { return {{"r", c.r}, {"g", c.g}, {"b", c.b}}; }
ordered_json J(const GRV_RGBA &c) { return {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }
ordered_json J(const GRV_TEXTCOORD &t) { return {{"u", t.u}, {"v", t.v}}; }
ordered_json J(const GRV_FACE &f) { return {f[0], f[1], f[2]}; }
ordered_json J(const GRV_FOGPARAM &f) {
    return {{"density", f.density}, {"start", f.start}, {"end", f.end}};
}
ordered_json J(const GRV_KEYVECTOR &k) {
    return {{"frame", k.frame}, {"x", k.x}, {"y", k.y}, {"z", k.z}};
}
ordered_json J(const GRV_KEYQUAT &k) {
    return {{"frame", k.frame}, {"x", k.x}, {"y", k.y}, {"z", k.z}, {"w", k.w}};
}
ordered_json J(const GRV_MATRIX &m) {
    ordered_json rows = ordered_json::array();
    for (const auto &row : m.m)
        rows.push_back({row[0], row[1], row[2], row[3]});
    return rows;
}
// Plain overloads for the number types as well, so that arrays and fields of them go through the
// same J call. They stand before the template below because ordinary lookup in a template sees
// only what is declared ahead of it, and built-in types have no namespace that could be searched
// later.
ordered_json J(uint16_t v) { return v; }
ordered_json J(uint8_t v) { return v; }
ordered_json J(bool v) { return v; }
ordered_json J(int32_t v) { return v; }
// JSON has no NaN or infinity; the library writes such a value as null when the text is made.
ordered_json J(float v) { return v; }
// An absent array is null; a present one lists every element.
template <typename T> ordered_json J(const GrvArray<T> &a) {
    // Keeps two cases apart: an absent array gives null, and a present one without elements gives
    // [].
    if (!a.present()) return nullptr;
    ordered_json out = ordered_json::array();
    for (const T &e : a)
        out.push_back(J(e));
    return out;
}

// A record as JSON, its fields in table order (derived ones last, when asked for).
ordered_json J(const GrvFieldTable &table, const void *record, bool derived) {
    // record must point to an object of the type that table describes: the pointer is untyped and
    // nothing here checks it.
    ordered_json j = ordered_json::object();
    auto value = [&](const GrvField &f) {
        return GrvVisit(f, record, [](const auto &member) { return ordered_json(J(member)); });
    };
    for (const GrvField &f : table.fields) {
        if (f.flags & kGrvDerived) continue;
        // A grouped field goes one level down, to j[group][name]; the first field of a group
        // creates the inner object, so the group stands where that field comes in the table.
        // Derived fields are written at the top level whatever their group.
        if (f.group)
            j[f.group][f.name] = value(f);
        else
            j[f.name] = value(f);
    }
    if (derived)
        for (const GrvField &f : table.fields)
            if (f.flags & kGrvDerived) j[f.name] = value(f);
    return j;
}

ordered_json J(const GRV_SCENE &s, bool derived) {
    // The scene's own fields are asked for without the derived ones, which are added at the end of
    // this function so that they follow the material, object and light lists. Only objects take
    // derived along; materials and lights are written without it.
    ordered_json j = J(GrvSceneFields(), &s, false);
    ordered_json materials = ordered_json::array(), objects = ordered_json::array(),
                 lights = ordered_json::array();
    for (const GRV_MATERIAL &m : s.materials)
        materials.push_back(J(GrvMaterialFields(), &m, false));
    for (const GRV_OBJECT &o : s.objects)
        objects.push_back(J(GrvObjectFields(), &o, derived));
    for (const GRV_LIGHT &l : s.lights)
        lights.push_back(J(GrvLightFields(), &l, false));
    // These lists are built by hand, so the null for an absent array, which the GrvArray overload
    // gives elsewhere, has to be repeated here. lights has no such case and is always a list.
    j["materials"] = s.materials.present() ? materials : ordered_json(nullptr);
    j["objects"] = s.objects.present() ? objects : ordered_json(nullptr);
    j["lights"] = lights;
    if (derived)
        for (const GrvField &f : GrvSceneFields().fields)
            if (f.flags & kGrvDerived)
                j[f.name] = GrvVisit(f, &s, [](const auto &m) { return ordered_json(J(m)); });
    return j;
}

// Reads a scene file and checks it; derive adds the load step's CPU part.
bool Load(GRV_SCENE &s, const std::string &path, bool check, bool derive, std::string &error) {
    // The order matters: with check set, PrecalcScene runs only on a scene that passed CheckScene.
    // A caller that sets derive should therefore set check too, as dump --derived does.
    if (!ReadScene(s, path, error)) return false;
    if (check && !CheckScene(s, path, error)) return false;
    if (derive) PrecalcScene(s);
    return true;
}

// An interface record as JSON, its fields in table order.
ordered_json J(const IfeFieldTable &table, const void *record) {
    ordered_json j = ordered_json::object();
    for (const IfeField &f : table.fields)
        j[f.name] = IfeVisit(f, record, [](const auto &member) { return J(member); });
    return j;
}

// An interface file as JSON, every layer and key field under its record name.
ordered_json IfeJson(const ife_interface &ife) {
    ordered_json j = J(IfeInterfaceFields(), &ife);
    // The reference stays valid only while no other key is added to j: ordered_json keeps its
    // members in a vector, and a new one can move the rest. The same holds for keys within layer.
    ordered_json &layers = j[IfeInterfaceFields().items] = ordered_json::array();
    for (const ife_layer &l : ife.layers) {
        ordered_json layer = J(IfeLayerFields(), &l);
        ordered_json &keys = layer[IfeLayerFields().items] = ordered_json::array();
        for (const ife_keys &k : l.keys)
            keys.push_back(J(IfeKeyFields(), &k));
        // The move comes after the last use of keys, which refers into layer.
        layers.push_back(std::move(layer));
    }
    return j;
}

} // namespace

int main(int argc, char **argv) {
    SYS_SetLogTarget(""); // the reader's log lines are not wanted on the console
    SYS_SetReportName("grvtool");
    // A file-size limit makes a write fail with EFBIG, which the writers report and clean up
    // after, instead of killing the tool (or the importer's child) with a temporary file left.
    std::signal(SIGXFSZ, SIG_IGN);

    CLI::App app{
        "Inspect and convert scene files, interface files and effect projects; import models.",
        "grvtool"};
    // Exactly one subcommand runs, which is why several of them can share file and out; parsing
    // fills only the variables that the chosen subcommand binds.
    app.require_subcommand(1);
    std::string file, out, config, prefix;
    bool derived = false;

    CLI::App *dump = app.add_subcommand(
        "dump", "Print the scene as JSON, every array in full (as read, or --derived)");
    dump->add_flag("--derived", derived,
                   "Also run the load step's derivation (checks the file first)");
    dump->add_option("FILE", file, "Scene file")->required();

    CLI::App *cfg = app.add_subcommand("config", "Write the scene's config text file");
    cfg->add_option("FILE", file, "Scene file")->required();
    cfg->add_option("OUT", out, "Config file to write")->required();

    CLI::App *apply = app.add_subcommand("apply", "Apply a config file and save the scene");
    apply->add_option("FILE", file, "Scene file")->required();
    apply->add_option("CONFIG", config, "Config file to apply")->required();
    apply->add_option("OUT", out, "Scene file to write")->required();
    bool takeSuggestions = false;
    apply->add_flag("--suggested", takeSuggestions,
                    "Take the blend and pass lines as the engine does: the config text writes "
                    "suggested values there, which by default change only what was edited");

    CLI::App *geometry =
        app.add_subcommand("geometry", "Write the geometry dump: PREFIX+\"v\" and PREFIX+\"f\"");
    geometry->add_option("FILE", file, "Scene file")->required();
    geometry->add_option("PREFIX", prefix, "Path prefix of the two text files")->required();

    CLI::App *ife = app.add_subcommand("ife", "Interface files");
    ife->require_subcommand(1);
    CLI::App *ifeDump = ife->add_subcommand("dump", "Print the interface file as JSON");
    ifeDump->add_option("FILE", file, "Interface file")->required();

    std::string json;
    CLI::App *fex = app.add_subcommand("fex", "Effect projects");
    fex->require_subcommand(1);
    CLI::App *fexDump = fex->add_subcommand("dump", "Print the effect project as JSON");
    fexDump->add_option("FILE", file, "Effect project file")->required();
    bool raw = false;
    fexDump->add_flag("--raw", raw, "Parameters as the 32 raw bytes, not by name");
    CLI::App *fexBuild =
        fex->add_subcommand("build", "Write an effect project from its JSON (as fex dump prints)");
    fexBuild->add_option("JSON", json, "JSON file")->required();
    fexBuild->add_option("OUT", out, "Effect project file to write")->required();

    CLI::App *fexKinds = fex->add_subcommand(
        "kinds", "Print the operator kinds: names, key values and every parameter");

    ImportOptions importOptions;
    CLI::App *import = AddImportCommand(app, importOptions);

    NewShowOptions newOptions;
    CLI::App *newShow = AddNewCommand(app, newOptions);

    ViewOptions viewOptions;
    CLI::App *view = AddViewCommand(app, viewOptions);

    try {
        // Help requests arrive as a ParseError too; app.exit prints the fitting text and returns
        // the exit code, which is 0 for help.
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e);
    }

    // Each command that does not work on a scene file returns before one is read, and so does
    // dump, which loads with its own settings. What gets past them is config, apply or geometry.
    if (view->parsed()) return RunView(viewOptions, argc, argv);
    if (import->parsed()) return RunImport(importOptions);
    if (newShow->parsed()) return RunNewShow(newOptions);
    if (fexKinds->parsed()) {
        std::cout << FexKindsText();
        return std::cout.good() ? 0 : Fail("cannot write to standard output");
    }
    if (fexDump->parsed()) return RunFexDump(file, raw);
    if (fexBuild->parsed()) return RunFexBuild(json, out);
    GRV_SCENE scene;
    std::string error;
    if (ifeDump->parsed()) {
        ife_interface layers;
        if (!IfeRead(layers, file, error)) return Fail(error);
        // The replace handler is needed because the default one throws on a name that is not
        // UTF-8, and nothing here catches that. Unlike with the hexadecimal form of fex dump, the
        // original bytes cannot be recovered from this output.
        std::cout << IfeJson(layers).dump(1, ' ', false, ordered_json::error_handler_t::replace)
                  << "\n";
        return std::cout.good() ? 0 : Fail("cannot write the JSON to standard output");
    }
    if (dump->parsed()) {
        // derived is passed both as check and as derive: a plain dump skips CheckScene, so a scene
        // that fails the check can still be looked at, while --derived works only on a checked
        // one.
        if (!Load(scene, file, derived, derived, error)) return Fail(error);
        // Names from other tools may hold bytes that are not UTF-8: shown as U+FFFD.
        std::cout << J(scene, derived).dump(1, ' ', false, ordered_json::error_handler_t::replace)
                  << "\n";
        return std::cout.good() ? 0 : Fail("cannot write the JSON to standard output");
    }
    // The remaining commands share this load: checked, but without the derivation.
    if (!Load(scene, file, true, false, error)) return Fail(error);
    if (cfg->parsed()) {
        if (!SaveSceneConfig(scene, out, error)) return Fail(error);
    } else if (apply->parsed()) {
        if (!LoadSceneConfig(
                scene, config,
                takeSuggestions ? ConfigSuggestions::Apply : ConfigSuggestions::KeepStored, error))
            return Fail(error);
        // The saved file is format 1.2, which is read without the neighbour search: an
        // older file's neighbours must be found now or they would be lost.
        if (scene.versionmajor == 1 && scene.versionminor < 2)
            for (GRV_OBJECT &o : scene.objects)
                o.neighbours = FindNeighbours(o.basefaces, o.facecount);
        // Reached only if the config was applied without error, so a bad config file writes no
        // scene.
        if (!SaveScene(scene, out, error)) return Fail(error);
    } else if (geometry->parsed()) {
        if (!DumpSceneGeometry(scene, prefix, error)) return Fail(error);
    }
    return 0;
}
