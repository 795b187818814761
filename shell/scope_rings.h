// The sample store of the editor's X-Y scopes. The editor owns it; the audio
// callback fills rings 0..2 (one per clipping stage) and the editor draws them.
// Cell 3 of each row is the editor's own copy of the analyzer pairs.
#pragma once

#include <cstdint>

#include "engine/taps.h"
#include "platform/lock.h"

namespace ambrix {

constexpr int kScopeRingRows = 256;
constexpr int kScopeRingCells = 4;
constexpr int kScopeRingsFed = 3;

struct ScopeRings {
    TapPoint cell[kScopeRingRows][kScopeRingCells];
};

class ScopeRingStore {
public:
    ScopeRingStore() : rings{} {}

    // Audio thread: all four ring locks, tried in order without waiting, or
    // none (what was taken is released again in reverse order).
    ScopeRings* lockScopeRings() {
        for (int k = 0; k < kScopeRingCells; ++k) {
            if (!ringLocks[k].tryLock()) {
                while (k-- > 0) ringLocks[k].unlock();
                return nullptr;
            }
        }
        return &rings;
    }
    // Window or control thread: all four, waiting for a feed in progress.
    ScopeRings* waitForScopeRings() {
        for (int k = 0; k < kScopeRingCells; ++k) ringLocks[k].lock();
        return &rings;
    }
    // Releases all four, lock 0 first.
    void unlockScopeRings() {
        for (int k = 0; k < kScopeRingCells; ++k) ringLocks[k].unlock();
    }

    // Window thread: one ring at a time, waiting for a feed in progress.
    platform::Lock& ringLock(int k) { return ringLocks[k]; }
    ScopeRings& storage() { return rings; }

private:
    ScopeRings rings;
    platform::Lock ringLocks[kScopeRingCells];
};

// Audio thread, with the rings locked: feeds frames 0, step, 2 x step, ... of a
// block into rings 0..2 at their write positions (wrapping at 256). Points
// whose x lies outside [-9, 9), NaN included, are dropped, not clamped; y is
// not looked at. A step below 1 feeds every frame instead of stalling.
inline void feedScopeRings(const TapSlot* slots, std::int32_t frames, std::int32_t step,
                           ScopeRings& rings, std::int32_t (&writePos)[kScopeRingsFed]) {
    constexpr double kXLimit = 9.0;
    if (step < 1) step = 1;
    for (std::int32_t i = 0; i < frames; i += step) {
        for (int k = 0; k < kScopeRingsFed; ++k) {
            const TapPoint& p = slots[i].point[k];
            if (p.x >= -kXLimit && p.x < kXLimit) {
                rings.cell[writePos[k]][k] = p;
                writePos[k] = (writePos[k] + 1) % kScopeRingRows;
            }
        }
    }
}

}  // namespace ambrix
