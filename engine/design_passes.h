// A process-wide count of design passes: each triode table design, each
// bilinear section design and each analyzer grid adds one. Tests and the
// benchmark read it around a call to see whether that call designed anything
// (a host block that only switches a setting must not). Any thread; the count
// wraps and only differences of it mean anything.
#pragma once

#include <cstdint>

namespace ambrix {

std::uint32_t designPassCount();
void countDesignPass();

}  // namespace ambrix
