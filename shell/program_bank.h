// The process-wide bank of 16 programs. Every instance in the process reads and
// edits the same records; each keeps its own current program number. No lock:
// its writers are the hosts' control threads (program changes and renames).
#pragma once

#include "shell/parameters.h"
#include "vst/aeffect.h"

namespace ambrix {

struct ProgramRecord {
    char name[vst::kMaxProgNameLen + 1];  // always terminated
    float values[kNumParams];             // in ParamIndex order
};

extern ProgramRecord programBank[kNumPrograms];

}  // namespace ambrix
