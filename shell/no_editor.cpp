// The editor hook of builds without an editor (the Linux plug-in, the native
// tests and benchmarks): the effect runs with none and says so in its flags.
#include "shell/editor_link.h"

namespace ambrix {

void createEditor(vst::AudioEffect& /*effect*/, EditorLink& /*link*/) {}

}  // namespace ambrix
