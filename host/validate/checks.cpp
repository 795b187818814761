// The list of checks, joined from the groups' files, and the plug-in's
// description for the run's header.
#include "host/validate/checks.h"

#include "host/validate/check_support.h"

namespace host::validate {

const std::vector<Check>& allChecks() {
    // Built on the first call and never changed afterwards, so the pointers findCheck hands out
    // into it stay valid.
    static const std::vector<Check> checks = [] {
        std::vector<Check> all;
        // The order of this array is the order in which the groups run.
        for (std::vector<Check> (*group)() : {callOrderChecks, blockSizeChecks, inputChecks,
                                               editorChecks, threadChecks, floatStateChecks}) {
            const std::vector<Check> some = group();
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    }();
    return checks;
}

// Compares the whole name, case included. Should two checks share a name, the first in run order
// is found; an unknown name gives null.
const Check* findCheck(const std::string& name) {
    for (const Check& check : allChecks())
        if (name == check.name) return &check;
    return nullptr;
}

void describePlugin(CheckContext& c) {
    Session s(c);
    s.create();
    host::PluginInstance& p = s.instance();
    const vst::AEffect& e = s.effect();
    auto text = [&s](const char* call, std::string value) {
        s.announce(call);
        return value;
    };
    c.report.info("effect", text("effGetEffectName", p.effectName()));
    c.report.info("vendor", text("effGetVendorString", p.vendorString()));
    c.report.info("product", text("effGetProductString", p.productString()));
    s.announce("effGetVstVersion");
    c.report.info("vst-version",
                  std::to_string(static_cast<long long>(p.dispatch(vst::effGetVstVersion))));
    // The ID packs four characters, highest byte first: 0x41626364 becomes "Abcd". The fifth
    // element ends the string.
    char id[5] = {static_cast<char>(e.uniqueID >> 24), static_cast<char>(e.uniqueID >> 16),
                  static_cast<char>(e.uniqueID >> 8), static_cast<char>(e.uniqueID), 0};
    // A zero byte would cut the text short, so it becomes '?' like other unprintable ones. Bytes
    // above 0x7F are caught whether char is signed (negative, below 0x20) or not.
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e) id[i] = '?';
    c.report.info("unique-id", id);
    c.report.info("version", std::to_string(e.version));
    c.report.info("inputs", std::to_string(e.numInputs));
    c.report.info("outputs", std::to_string(e.numOutputs));
    c.report.info("parameters", std::to_string(e.numParams));
    c.report.info("programs", std::to_string(e.numPrograms));
    c.report.info("latency", std::to_string(e.initialDelay));
    std::string flags;
    // The separator goes in only once a name is there, giving "editor, chunks" for those two bits.
    auto flag = [&](vst::int32 bit, const char* name) {
        if (e.flags & bit) flags += (flags.empty() ? "" : ", ") + std::string(name);
    };
    flag(vst::effFlagsHasEditor, "editor");
    flag(vst::effFlagsCanReplacing, "processReplacing");
    flag(vst::effFlagsCanDoubleReplacing, "double precision");
    flag(vst::effFlagsProgramChunks, "chunks");
    flag(vst::effFlagsIsSynth, "instrument");
    c.report.info("flags", flags.empty() ? "none" : flags);
    // Comes last because p and e refer to the instance that this closes.
    finish(s);
}

}  // namespace host::validate
