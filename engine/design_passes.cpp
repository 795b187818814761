/*
 * Keeps the count in one relaxed atomic: concurrent increments are not lost, but order no other
 * memory.
 */
#include "engine/design_passes.h"

#include <atomic>

namespace ambrix {

namespace {
std::atomic<std::uint32_t> passes{0};
}  // namespace

std::uint32_t designPassCount() { return passes.load(std::memory_order_relaxed); }

void countDesignPass() { passes.fetch_add(1, std::memory_order_relaxed); }

}  // namespace ambrix
