// What a check tells its runner, and what the runner makes of it.
//
// A check announces every call into the plug-in before it makes it, so that
// when the plug-in crashes or hangs, the last call announced is the one that
// did it. Checks run in a child process and speak a line protocol over a
// pipe (LineReport, parsed by OutcomeBuilder); run in-process they fill an
// Outcome directly (OutcomeReport).
//
// Four outcomes: PASS, WARN (the check passed, but the plug-in did something
// a host should know of, such as taking gigabytes for an announced block
// size; a warning never makes the run fail), FAIL and SKIP.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace host::validate {

enum class Status { kPass, kWarn, kFail, kSkip };

struct Failure {
    std::string message;
    std::size_t callsMade;  // calls announced when it was found; the last is the culprit
};

struct Outcome {
    std::vector<std::string> calls;
    std::vector<Failure> failures;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    std::vector<std::pair<std::string, std::string>> info;
    std::string skipReason;
    std::string crash;      // the child's own account of a crash, if it could give one
    bool finished = false;  // the check reached its end: no crash, no time-out
    bool allocationFailed = false;  // an allocation failed at the child's memory limit

    Status status() const;
};

// The check's side.
class Report {
public:
    virtual ~Report() = default;
    virtual void call(const std::string& text) = 0;
    virtual void failure(const std::string& message) = 0;
    virtual void warning(const std::string& message) = 0;
    virtual void note(const std::string& text) = 0;
    virtual void info(const std::string& key, const std::string& value) = 0;
    virtual void skip(const std::string& reason) = 0;
    virtual void finished() = 0;
    // Ends the check after a failure or a skip, without the cleanup calls an
    // orderly end would make (they would only add noise, or a second crash).
    [[noreturn]] virtual void stop() = 0;
};

// Thrown by OutcomeReport::stop; the in-process runner catches it.
struct CheckStopped {};

class OutcomeReport final : public Report {
public:
    explicit OutcomeReport(Outcome& outcome) : outcome(outcome) {}
    void call(const std::string& text) override { outcome.calls.push_back(text); }
    void failure(const std::string& message) override {
        outcome.failures.push_back({message, outcome.calls.size()});
    }
    void warning(const std::string& message) override { outcome.warnings.push_back(message); }
    void note(const std::string& text) override { outcome.notes.push_back(text); }
    void info(const std::string& key, const std::string& value) override {
        outcome.info.emplace_back(key, value);
    }
    void skip(const std::string& reason) override { outcome.skipReason = reason; }
    void finished() override { outcome.finished = true; }
    [[noreturn]] void stop() override;

private:
    Outcome& outcome;
};

// Writes one protocol line per event through `write`, which must not buffer:
// a crash may follow at once. stop() ends the process.
class LineReport final : public Report {
public:
    using Writer = void (*)(const std::string& line);
    explicit LineReport(Writer write) : write(write) {}
    void call(const std::string& text) override { send('C', text); }
    void failure(const std::string& message) override { send('F', message); }
    void warning(const std::string& message) override { send('W', message); }
    void note(const std::string& text) override { send('N', text); }
    void info(const std::string& key, const std::string& value) override {
        send('I', key + '\t' + value);
    }
    void skip(const std::string& reason) override { send('S', reason); }
    void finished() override { send('D', ""); }
    [[noreturn]] void stop() override;

    // The kind letter of a crash line, written by a crash handler that
    // cannot afford a Report.
    static constexpr char kCrashKind = 'X';
    // The line the child's allocation-failure handler writes, heap-free: it
    // runs when memory is what is missing.
    static constexpr char kAllocationFailedLine[] = "O \n";

private:
    void send(char kind, const std::string& text);
    Writer write;
};

// The runner's side of the line protocol: takes the child's output in any
// pieces and builds the Outcome.
class OutcomeBuilder {
public:
    explicit OutcomeBuilder(Outcome& outcome) : outcome(outcome) {}
    void feed(const char* data, std::size_t size);
    // Takes a last line that had no newline.
    void end();

private:
    void line(const std::string& text);
    Outcome& outcome;
    std::string pending;
};

}  // namespace host::validate
