#include "host/editor_host/unix_command.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host::gui {

namespace {

// Wine's kernel32 converts Unix paths to the drive it maps them to.
using DosNameProc = WCHAR*(CDECL*)(const char* unixName);

DosNameProc wineDosNameProc() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<DosNameProc>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
}

std::string narrow(const WCHAR* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

// Reads the whole status file, or returns false while it does not exist yet.
bool readStatusFile(const std::string& path, std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[32] = {};
    DWORD got = 0;
    ReadFile(file, buffer, sizeof(buffer) - 1, &got, nullptr);
    CloseHandle(file);
    text.assign(buffer, got);
    return true;
}

// Starts a program without waiting for it (Wine gives no handle to wait on
// for a Unix one anyway).
bool startDetached(const std::string& commandLine) {
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    return true;
}

}  // namespace

std::string windowsPathOfUnixPath(const std::string& unixPath) {
    DosNameProc toDos = wineDosNameProc();
    if (toDos == nullptr) return {};
    WCHAR* dosName = toDos(unixPath.c_str());
    if (dosName == nullptr) return {};
    std::string result = narrow(dosName);
    HeapFree(GetProcessHeap(), 0, dosName);
    return result;
}

int runUnixCommand(const std::string& shellCommand, int timeoutMilliseconds) {
    if (shellCommand.find('"') != std::string::npos) return -1;
    if (wineDosNameProc() == nullptr) return -1;

    // Wine starts an ELF program given its Unix path, but hands back no
    // process handle to wait on, so the shell reports the exit status through
    // a file that appears (renamed into place) only once the command is done.
    static unsigned serial = 0;
    char name[96];
    std::snprintf(name, sizeof(name), "/tmp/ambrix-editor-host-%lu-%u.status",
                  static_cast<unsigned long>(GetCurrentProcessId()), ++serial);
    const std::string statusUnix = name;
    const std::string statusWindows = windowsPathOfUnixPath(statusUnix);
    if (statusWindows.empty()) return -1;
    DeleteFileA(statusWindows.c_str());

    // The command runs in a subshell so that an exit in it still reaches the echo.
    std::string commandLine = "/bin/sh -c \"(" + shellCommand + "); echo $? > " + statusUnix +
                              ".part && mv " + statusUnix + ".part " + statusUnix + "\"";
    if (!startDetached(commandLine)) return -1;

    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMilliseconds);
    std::string status;
    while (!readStatusFile(statusWindows, status)) {
        if (GetTickCount64() >= end) {
            // Nobody will read the status now; a helper removes it once it
            // appears, waiting at most a minute.
            startDetached("/bin/sh -c \"for i in $(seq 600); do if [ -e " + statusUnix +
                          " ]; then rm -f " + statusUnix + "; exit; fi; sleep 0.1; done\"");
            return -1;
        }
        Sleep(2);
    }
    DeleteFileA(statusWindows.c_str());
    char* parsedEnd = nullptr;
    const long code = std::strtol(status.c_str(), &parsedEnd, 10);
    if (parsedEnd == status.c_str() || code < 0 || code > 255) return -1;
    return static_cast<int>(code);
}

}  // namespace host::gui
