// Writes the engine's renders of every scenario in engine_renders.h as the
// fixtures test_engine_renders.cpp compares against. Run it only where the
// engine's output is meant to become the new reference:
//   engine-fixture-writer tests/engine/fixtures
#include <cstdio>
#include <string>

#include "tests/engine/engine_renders.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine-fixture-writer DIRECTORY\n");
        return 2;
    }
    std::size_t bytes = 0;
    for (const enginerender::Scenario& s : enginerender::allScenarios()) {
        const enginerender::Render r = enginerender::render(s, enginerender::kBlockSizes[0]);
        if (r.samples.size() != static_cast<std::size_t>(s.frames) * s.lanes) {
            std::fprintf(stderr, "engine-fixture-writer: %s did not render\n", s.name.c_str());
            return 1;
        }
        // A reference must not depend on the block size it was made with.
        for (int blockFrames : enginerender::kBlockSizes) {
            if (enginerender::render(s, blockFrames).samples != r.samples) {
                std::fprintf(stderr, "engine-fixture-writer: %s differs at %d-frame blocks\n",
                             s.name.c_str(), blockFrames);
                return 1;
            }
        }
        const std::string path = enginerender::fixturePath(argv[1], s);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(r.samples.data(), sizeof(double), r.samples.size(), f) != r.samples.size()) {
            std::fprintf(stderr, "engine-fixture-writer: cannot write %s\n", path.c_str());
            if (f) std::fclose(f);
            return 1;
        }
        std::fclose(f);
        bytes += r.samples.size() * sizeof(double);
    }
    std::printf("%zu bytes of fixtures in %s\n", bytes, argv[1]);
    return 0;
}
