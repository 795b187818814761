// The sample store of the editor's X-Y scopes. The editor owns it; the audio
// callback fills rings 0..2 (one per clipping stage) and the editor draws them.
// Cell 3 of each row is the editor's own copy of the analyzer pairs.
#pragma once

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

}  // namespace ambrix
