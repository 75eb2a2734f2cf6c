#pragma once

#include <windows.h>

#include <functional>
#include <optional>

namespace trelvane {

// The rights of a process that decide whether Windows lets another program's input reach it
// (user interface privilege isolation): input goes only to programs of no higher rights.
struct ProcessRights {
    // The RID of its integrity level (SECURITY_MANDATORY_MEDIUM_RID, _HIGH_RID, ...); none
    // when the system does not tell it.
    std::optional<DWORD> integrity;
    // It runs as administrator (an elevated token).
    bool elevated = false;
};

// What could be learned of a process's rights.
struct RightsAnswer {
    enum class Kind {
        Known,
        // The process, or its token, may not even be queried: a protected process, or one of
        // higher rights.
        Denied,
        // There is no such process (any more).
        Gone,
    };
    Kind kind = Kind::Gone;
    ProcessRights rights;
};

// Whether a process with `theirs` outranks one with `ours`, so that the input `ours` sends is
// dropped on its way to it.
bool outranks(const RightsAnswer& theirs, const ProcessRights& ours);

// The rights of the process `processId`, from its token.
RightsAnswer processRights(DWORD processId);

// Whether the program in front runs with higher rights than this one (a game run as
// administrator), so that Windows drops every key sent to it without a word.
class ForegroundRights {
public:
    // The system calls the check makes, or stand-ins.
    struct SystemCalls {
        // The process of the window in front; 0 when there is none.
        std::function<DWORD()> foregroundProcess;
        std::function<RightsAnswer(DWORD processId)> rightsOf; // processRights
    };

    ForegroundRights();
    explicit ForegroundRights(SystemCalls calls);

    // Asks the system now: a handful of calls, not for every tick.
    bool foregroundOutranksUs() const;

private:
    SystemCalls m_calls;
    RightsAnswer m_ours;
};

} // namespace trelvane
