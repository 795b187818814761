// Counts heap allocations made by the calling thread while a counter is live.
// The test program replaces the global operator new and malloc family.
#pragma once

#include <cstddef>

namespace alloccount {

struct Counter {
    Counter();
    ~Counter();
    std::size_t calls() const;
    std::size_t bytes() const;
};

}  // namespace alloccount
