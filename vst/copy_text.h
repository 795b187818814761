// The one way texts cross the interface in either direction.
#pragma once

namespace vst {

// Copies at most maxChars characters of source into text and terminates it
// (text holds maxChars + 1 bytes).
inline void copyText(char* text, const char* source, int maxChars) {
    int n = 0;
    while (n < maxChars && source[n] != 0) {
        text[n] = source[n];
        ++n;
    }
    text[n] = 0;
}

}  // namespace vst
