// Native programs of the machine Wine runs on, started from the Windows test
// host (Wine only).
#pragma once

#include <string>

namespace host::gui {

// Runs shellCommand with /bin/sh on the Unix side and waits for it. Returns
// its exit status (0..255), or -1 when it cannot be started, when the command
// contains a double quote (it travels inside one), or when it has not
// finished within timeoutMilliseconds. The program inherits the Wine
// process's environment, DISPLAY included. Outside Wine it returns -1.
int runUnixCommand(const std::string& shellCommand, int timeoutMilliseconds = 5000);

// The Windows name under which this process reaches a Unix path, e.g.
// "/tmp/x" -> "Z:\tmp\x"; empty outside Wine.
std::string windowsPathOfUnixPath(const std::string& unixPath);

}  // namespace host::gui
