// Frame counts of streams that may not say how long they are.
#pragma once

#include <cstdint>

namespace render {

// The length of a stream whose end is not known before it comes: stdin from
// a pipe whose header does not say. A header written for it holds the largest
// value of every size field, which readers of a pipe take as "until the end".
constexpr std::uint64_t kUnknownLength = ~std::uint64_t(0);

}  // namespace render
