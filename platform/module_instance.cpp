/*
 * Single storage for the shared handle, null before any dynamic initializer runs.
 */
#include "platform/module_instance.h"

namespace platform {

void* moduleInstance = nullptr;

}  // namespace platform
