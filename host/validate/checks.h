// The checks: each one host behaviour of the kind real hosts show, run on a
// fresh load of the plug-in.
#pragma once

#include <string>
#include <vector>

#include "host/validate/session.h"

namespace host::validate {

struct Check {
    const char* name;
    const char* description;
    void (*run)(CheckContext& context);
};

// In the order they run.
const std::vector<Check>& allChecks();
const Check* findCheck(const std::string& name);

// Where the two-copies check puts its copy of the library, made by process
// processId; and their removal, for a runner whose check ended early.
std::vector<std::string> libraryCopyPaths(const std::string& pluginPath, unsigned long processId);
void removeLibraryCopies(const std::string& pluginPath, unsigned long processId);

// Not a check: loads the plug-in, makes one instance and reports what its
// record and texts say (Report::info), for the run's header.
void describePlugin(CheckContext& context);

}  // namespace host::validate
