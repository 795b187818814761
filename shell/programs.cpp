// Program changes and names. Control thread. The bank is shared by every
// instance in the process; the outgoing program keeps this instance's values.
#include "shell/amp_plugin.h"
#include "shell/program_bank.h"

namespace ambrix {

void AmpPlugin::setProgram(std::int32_t program) {
    if (program == curProgram || program < 0 || program >= kNumPrograms) return;
    for (int i = 0; i < kNumParams; ++i) programBank[curProgram].values[i] = getParameter(i);
    curProgram = program;
    for (int i = 0; i < kNumParams; ++i) setParameter(i, programBank[program].values[i]);
}

void AmpPlugin::setProgramName(char* name) {
    vst::copyText(programBank[curProgram].name, name, vst::kMaxProgNameLen);
}

void AmpPlugin::getProgramName(char* name) {
    vst::copyText(name, programBank[curProgram].name, vst::kMaxProgNameLen);
}

}  // namespace ambrix
