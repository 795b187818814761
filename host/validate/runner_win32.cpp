/*
 * Runs one named check in a child process and turns what the child sends back, and how it ended,
 * into an Outcome. The parent side, runInChild, starts its own executable again with the write end
 * of a pipe named on the command line, and feeds the pipe's bytes to an OutcomeBuilder until the
 * child exits or the deadline passes. The child side, runAsChild, installs the crash handlers and
 * sets reportHandle, which report lines and the crash line share. A reported crash thus reaches
 * the parent twice: as a line and as the exit code.
 */
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/validate/runner.h"

namespace host::validate {

namespace {

HANDLE reportHandle = INVALID_HANDLE_VALUE;

void writeReportLine(const std::string& line) {
    DWORD written = 0;
    WriteFile(reportHandle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

struct ExceptionName {
    DWORD code;
    const char* name;
};
// Wider than isProcessorFault(): a code listed here merely gets a readable name, while the switch
// there decides what counts as a crash at once.
constexpr ExceptionName kExceptionNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "floating-point denormal operand"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "floating-point division by zero"},
    {EXCEPTION_FLT_INEXACT_RESULT, "floating-point inexact result"},
    {EXCEPTION_FLT_INVALID_OPERATION, "floating-point invalid operation"},
    {EXCEPTION_FLT_OVERFLOW, "floating-point overflow"},
    {EXCEPTION_FLT_STACK_CHECK, "x87 stack fault"},
    {EXCEPTION_FLT_UNDERFLOW, "floating-point underflow"},
    {0xC00002B4, "multiple floating-point faults"},
    {0xC00002B5, "multiple floating-point traps"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_IN_PAGE_ERROR, "page error"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_BREAKPOINT, "breakpoint"},
    {0xC0000409, "stack buffer overrun or fail-fast"},
    {0xC0000374, "heap corruption"},
};

const char* exceptionName(DWORD code) {
    for (const ExceptionName& e : kExceptionNames)
        if (e.code == code) return e.name;
    return "exception";
}

// Writes the crash line without touching the heap (it may be what broke)
// and ends the process with the exception's code.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    char line[200];
    // The longest name in the table makes a line of about 100 characters, so n stays below the
    // buffer's 200 and can serve as the length to write.
    const int n =
        std::snprintf(line, sizeof(line),
                      "%c crashed: exception 0x%08lX (%s) at address %p\n",
                      LineReport::kCrashKind, static_cast<unsigned long>(code), exceptionName(code),
                      info->ExceptionRecord->ExceptionAddress);
    DWORD written = 0;
    if (n > 0) WriteFile(reportHandle, line, static_cast<DWORD>(n), &written, nullptr);
    // The exception code becomes the exit code, from which endOfChild() in the parent can name the
    // crash again. The return below merely satisfies the signature.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Faults of the processor, as opposed to exceptions raised on purpose
// (C++ throws, debugger notices): a plug-in that causes one has crashed, even
// when the system catches it (exceptions in window procedures are swallowed
// in some message paths, and painting is then retried for ever).
bool isProcessorFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case 0xC00002B4:
        case 0xC00002B5:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
            return true;
        default:
            return false;
    }
}

// A vectored handler runs before any __try/__except on the stack, so a fault is reported even
// where the plug-in or the system would have swallowed it. Other exceptions, C++ throws among
// them, continue to their normal handlers.
LONG WINAPI reportFault(EXCEPTION_POINTERS* info) {
    if (!isProcessorFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    return reportCrash(info);
}

std::string endOfChild(DWORD code) {
    char text[160];
    // Codes from 0xC0000000 up are NTSTATUS errors: 0xC0000005 reads "crashed: exception
    // 0xC0000005 (access violation)". A breakpoint is 0x80000003, below that range, and so needs
    // its own test.
    if (code >= 0xC0000000u || code == EXCEPTION_BREAKPOINT)
        std::snprintf(text, sizeof(text), "crashed: exception 0x%08lX (%s)",
                      static_cast<unsigned long>(code), exceptionName(code));
    else if (code == 3)
        std::snprintf(
            text, sizeof(text),
            "ended the process with exit code 3 (abort(), or a C++ exception nobody caught)");
    else
        std::snprintf(text, sizeof(text),
                      "ended the process with exit code %lu",
                      static_cast<unsigned long>(code));
    return text;
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    // A length of -1 makes the call count the terminator as well: "abc" gives 4, and pop_back()
    // brings the string back to 3.
    std::wstring out(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], static_cast<int>(out.size()));
    out.pop_back();  // the terminator
    return out;
}

// One argument quoted as CommandLineToArgvW reads it back: backslashes
// double only where a quote follows.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two that read back as the backslash, one
        // that escapes the quote. Before any other character the run is kept as it is, so C:\dir
        // stays C:\dir.
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring ownPath() {
    std::vector<wchar_t> path(32768);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), n);
}

// The child's memory limit: a job object of its own whose notices come to a
// completion port; a process that asked for more than the limit is told
// there (and its allocation fails). Without a job (the system refuses one)
// the child runs unlimited, and so it does under Wine, which takes the limit
// and does not enforce it.
class MemoryLimitJob {
public:
    explicit MemoryLimitJob(int megabytes) {
        // With no limit asked for, both handles stay null and usable stays false, which turns
        // assign() and limitReached() into no-ops.
        if (megabytes <= 0) return;
        job = CreateJobObjectW(nullptr, nullptr);
        port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (!job || !port) return;
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
        association.CompletionKey = job;
        association.CompletionPort = port;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
        limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        // Widened before the shift, since 2048 << 20 no longer fits an int. A limit of 512 becomes
        // 536870912 bytes.
        limit.ProcessMemoryLimit = static_cast<SIZE_T>(megabytes) << 20;
        // The port is tied to the job first; if that fails, && skips the limit, so no child runs
        // under a limit whose notices nobody could read.
        usable = SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation,
                                         &association, sizeof(association)) &&
                 SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit,
                                         sizeof(limit));
    }
    ~MemoryLimitJob() {
        // The job has no kill-on-close flag, so closing its handle does not end a process still in
        // it.
        if (job) CloseHandle(job);
        if (port) CloseHandle(port);
    }
    MemoryLimitJob(const MemoryLimitJob&) = delete;
    MemoryLimitJob& operator=(const MemoryLimitJob&) = delete;

    void assign(HANDLE process) {
        if (usable) AssignProcessToJobObject(job, process);
    }
    // Whether the limit was reached; takes the notices waiting.
    bool limitReached() {
        if (!usable) return false;
        bool reached = false;
        DWORD message = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* detail = nullptr;
        // A timeout of 0 makes this a poll: it empties the queue and stops at the first miss
        // instead of waiting. Notices of other kinds are dropped on the way.
        while (GetQueuedCompletionStatus(port, &message, &key, &detail, 0))
            if (message == JOB_OBJECT_MSG_PROCESS_MEMORY_LIMIT) reached = true;
        return reached;
    }

private:
    HANDLE job = nullptr;
    HANDLE port = nullptr;
    bool usable = false;
};

}  // namespace

Outcome runInChild(const Options& options, const std::string& name) {
    Outcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        outcome.failures.push_back(
            {"cannot make a pipe (error " + std::to_string(GetLastError()) + ")", 0});
        return outcome;
    }
    // CreatePipe made both ends inheritable. The child needs just the write end; with the read end
    // too it would be a reader of its own pipe.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    char level[32];
    // 17 significant digits carry a double through text unchanged, so the child judges levels by
    // the same limit as the parent.
    std::snprintf(level, sizeof(level), "%.17g", options.maxLevel);
    // An inherited handle has the same value in the child, so its number in decimal is enough for
    // runAsChild() to use it.
    std::wstring commandLine =
        quoted(ownPath()) + L" --check " + quoted(wide(name)) + L" --report-handle " +
        std::to_wstring(reinterpret_cast<std::uintptr_t>(writeEnd)) + L" --max-level " +
        wide(level) + L" " + quoted(wide(options.pluginPath));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::fflush(stdout);
    std::fflush(stderr);
    MemoryLimitJob job(options.memoryLimitMegabytes);
    // Suspended until it is in its job, so that no allocation escapes the limit.
    // Wine 8 fails a process start now and then with error 1359 (an internal
    // error) while other Wine programs start theirs: a second try starts it.
    auto start = [&] {
        // CreateProcessW may write into the command line, hence the pointer to the string's own
        // buffer. TRUE lets the child inherit the pipe's write end.
        return CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                              nullptr, nullptr, &startup, &process);
    };
    bool started = start();
    if (!started) {
        Sleep(100);
        started = start();
    }
    if (!started) {
        outcome.failures.push_back(
            {"cannot start a child process (error " + std::to_string(GetLastError()) + ")", 0});
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return outcome;
    }
    CloseHandle(writeEnd);
    job.assign(process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    OutcomeBuilder builder(outcome);
    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(options.timeoutSeconds) * 1000u;
    bool timedOut = false;
    char buffer[4096];
    // Reads what is there and never waits for more: ReadFile on an empty pipe would block, and the
    // deadline in the loop below would go unchecked.
    auto drain = [&] {
        DWORD available = 0, got = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(readEnd, buffer, available < sizeof(buffer) ? available : sizeof(buffer),
                        &got, nullptr) &&
               got > 0)
            builder.feed(buffer, got);
    };
    // The pipe is emptied on every round because it holds a limited amount: a child with much to
    // report would block in WriteFile and then look like a timeout.
    for (;;) {
        drain();
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
        if (GetTickCount64() >= deadline) {
            timedOut = true;
            TerminateProcess(process.hProcess, 1);
            // TerminateProcess returns before the process is gone. Without this wait the exit code
            // below could still read as STILL_ACTIVE.
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    // The child may have written between the last drain and its exit, as it does with a crash
    // line, so the pipe is read once more before the builder is closed.
    drain();
    builder.end();
    // Asked after the child has ended, so that all its notices are in. It counts even when the
    // plug-in coped with the failed allocation.
    if (job.limitReached()) outcome.allocationFailed = true;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    settleChild(options, name, process.dwProcessId, timedOut, endOfChild(code), outcome);
    return outcome;
}

int runAsChild(const Options& options, const std::string& name, const std::string& handleText) {
    // No error boxes: a dialog would wait for a click, and the crash would show up as a timeout.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    AddVectoredExceptionHandler(1, reportFault);
    reportHandle = handleText.empty() ? GetStdHandle(STD_OUTPUT_HANDLE)
                                      : reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(
                                            std::strtoull(handleText.c_str(), nullptr, 10)));
    // The plug-in's own prints go to stderr; stdout is the validator's.
    if (!handleText.empty()) {
        // Both layers are redirected: the Win32 standard handle for code that asks GetStdHandle,
        // and C runtime descriptor 1 for printf and the like. Without a handle text the report
        // itself uses stdout, so nothing is moved.
        SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
        _dup2(2, 1);
    }
    LineReport report(writeReportLine);
    return runNamedAsChild(options, name, report);
}

}  // namespace host::validate
