/*
 * Counts what this process holds by asking the X server and the kernel, not by keeping books of
 * its own. The client probe walks all clients of the display, keeps those whose process id is ours
 * and adds up their resources by type; the thread probe counts the entries of the task directory.
 * Both leave -1 when their source cannot be read, which sets a failed probe apart from a true
 * count of zero.
 */
#include "host/editor_host_x11/resource_probes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <dirent.h>
#include <unistd.h>

#include "host/editor_host_x11/x_display.h"

namespace host::gui {

namespace {

// The process behind a client, or -1 when the server cannot tell.
long clientProcess(Display* d, XID resourceBase) {
    XResClientIdSpec query = {resourceBase, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    long pid = -1;
    if (XResQueryClientIds(d, 1, &query, &count, &ids) != Success) return pid;
    for (long i = 0; i < count; ++i)
        if (XResGetClientPid(&ids[i]) >= 0) pid = XResGetClientPid(&ids[i]);
    XResClientIdsDestroy(count, ids);
    return pid;
}

}  // namespace

XClientUse ownXClientUse() {
    XClientUse use;
    Display* d = hostDisplay();
    if (!d) return use;
    int count = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(d, &count, &clients)) return use;
    // The server has answered, so counting starts at 0 in place of the -1 that means no answer.
    use.clients = 0;
    const long self = static_cast<long>(getpid());
    for (int i = 0; i < count; ++i) {
        if (clientProcess(d, clients[i].resource_base) != self) continue;
        ++use.clients;
        int types = 0;
        XResType* held = nullptr;
        // A client whose resources cannot be queried still counts as a client, but adds nothing to
        // the totals.
        if (!XResQueryClientResources(d, clients[i].resource_base, &types, &held)) continue;
        for (int t = 0; t < types; ++t) {
            char* name = XGetAtomName(d, held[t].resource_type);
            use.byType[name ? name : "?"] += held[t].count;
            if (name) XFree(name);
            use.resources += held[t].count;
        }
        XFree(held);
    }
    XFree(clients);
    return use;
}

int processThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    // Skips "." and "..", which are no threads.
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

}  // namespace host::gui
