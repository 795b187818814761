// The process's peak resident memory so far, in bytes (0 when unknown).
#pragma once

#include <cstdint>

namespace host::validate {

std::uint64_t peakResidentBytes();

}  // namespace host::validate
