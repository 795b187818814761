/*
 * Turns the events of a check into an Outcome and derives its verdict. In a child, LineReport
 * writes each event as a kind letter, a space and the text; in the parent, OutcomeBuilder joins
 * the pieces read from the pipe into lines and files each by its letter. Lines must arrive in the
 * order sent, because a failure is tied to the number of calls seen before it.
 */
#include "host/validate/report.h"

#include <cstdlib>

namespace host::validate {

Status Outcome::status() const {
    // A missing end mark outweighs everything else, so a check that skipped or warned and then
    // died still fails.
    if (!failures.empty() || !finished) return Status::kFail;
    if (!skipReason.empty()) return Status::kSkip;
    if (!warnings.empty()) return Status::kWarn;
    return Status::kPass;
}

void OutcomeReport::stop() {
    outcome.finished = true;
    throw CheckStopped{};
}

void LineReport::send(char kind, const std::string& text) {
    std::string line(1, kind);
    line += ' ';
    // A line break inside the text would split one event into two lines.
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    write(line);
}

void LineReport::stop() {
    // Without the end mark sent first, a deliberate stop after a skip would look like a crash.
    finished();
    // No destructors, no atexit handlers: nothing of the plug-in runs again.
    std::_Exit(0);
}

void OutcomeBuilder::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            line(pending);
            pending.clear();
        } else {
            pending += data[i];
        }
    }
}

void OutcomeBuilder::end() {
    if (!pending.empty()) line(pending);
    pending.clear();
}

void OutcomeBuilder::line(const std::string& text) {
    if (text.size() < 2 || text[1] != ' ') return;
    const std::string body = text.substr(2);
    switch (text[0]) {
        case 'C':
            outcome.calls.push_back(body);
            break;
        case 'F':
            outcome.failures.push_back({body, outcome.calls.size()});
            break;
        case 'W':
            outcome.warnings.push_back(body);
            break;
        case 'N':
            outcome.notes.push_back(body);
            break;
        case 'O':
            outcome.allocationFailed = true;
            break;
        case 'S':
            outcome.skipReason = body;
            break;
        case 'D':
            outcome.finished = true;
            break;
        case LineReport::kCrashKind:
            outcome.crash = body;
            break;
        case 'I': {
            const std::size_t tab = body.find('\t');
            if (tab != std::string::npos)
                outcome.info.emplace_back(body.substr(0, tab), body.substr(tab + 1));
            break;
        }
        default:
            break;
    }
}

}  // namespace host::validate
