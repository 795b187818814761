// The one way the renderer reports a failure: a one-line message and the
// process exit status it leads to.
#pragma once

#include <stdexcept>
#include <string>

namespace render {

// Exit statuses of ambrix-render.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // the system failed (disk full, plug-in crashed out)
constexpr int kExitBadInput = 2;  // the user asked for something that cannot be done

class RenderError : public std::runtime_error {
public:
    explicit RenderError(const std::string& message, int status = kExitBadInput)
        : std::runtime_error(message), exitStatus(status) {}
    int exitStatus;
};

}  // namespace render
