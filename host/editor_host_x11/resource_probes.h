// Counters for leak checks, all about the calling process: its connections
// to the X server and what they hold there (X-Resource extension), and its
// threads. Test thread.
#pragma once

#include <map>
#include <string>

namespace host::gui {

// This process's X clients (the host's connection, and the editor's while it
// has one) and the server resources they own (windows, pixmaps, graphics
// contexts, colormaps, ...), by X-Resource's type name and in total. Other
// processes on the display (a Wine desktop, another test) are not counted.
struct XClientUse {
    int clients = -1;  // -1: the server could not be asked
    long resources = 0;
    std::map<std::string, long> byType;
};
XClientUse ownXClientUse();

// The threads of this process (/proc/self/task); -1 when it cannot be read.
int processThreadCount();

}  // namespace host::gui
