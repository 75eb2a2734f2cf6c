/*
 * Decides whether the process that owns the foreground window has higher rights than this one. The
 * constructor asks for this process's own rights once and keeps them; each later question takes
 * the id of the process in front, reads its token afresh and compares the two. A refused query is
 * an answer in itself and counts as higher rights. Both system calls go through the SystemCalls
 * functions, so the decision does not depend on where the answers come from.
 */
#include "platform/windows/WinForegroundRights.h"

#include <utility>
#include <vector>

namespace trelvane {

namespace {

RightsAnswer::Kind failureKind(DWORD error) {
    return error == ERROR_ACCESS_DENIED ? RightsAnswer::Kind::Denied : RightsAnswer::Kind::Gone;
}

std::optional<DWORD> integrityOf(HANDLE token) {
    DWORD size = 0;
    // With no buffer this call fails, but leaves in size the bytes that the label and the SID
    // behind it need.
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
        return std::nullopt;
    }
    const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    if (sid == nullptr || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0) {
        return std::nullopt;
    }
    // The level is the label's last sub-authority.
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
}

DWORD systemForegroundProcess() {
    const HWND front = GetForegroundWindow();
    DWORD process = 0;
    if (front != nullptr) {
        GetWindowThreadProcessId(front, &process);
    }
    return process;
}

} // namespace

bool outranks(const RightsAnswer& theirs, const ProcessRights& ours) {
    switch (theirs.kind) {
    case RightsAnswer::Kind::Gone:
        return false;
    case RightsAnswer::Kind::Denied:
        return true;
    case RightsAnswer::Kind::Known:
        break;
    }
    // When both levels are known they alone decide: high (0x3000) outranks medium (0x2000), and
    // equal levels give false even if only the other process is elevated.
    if (theirs.rights.integrity && ours.integrity) {
        return *theirs.rights.integrity > *ours.integrity;
    }
    return theirs.rights.elevated && !ours.elevated;
}

RightsAnswer processRights(DWORD processId) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
        return {failureKind(GetLastError()), {}};
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        // Taken before CloseHandle, which may change the thread's last error.
        const DWORD error = GetLastError();
        CloseHandle(process);
        return {failureKind(error), {}};
    }
    RightsAnswer answer{RightsAnswer::Kind::Known, {}};
    answer.rights.integrity = integrityOf(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) {
        answer.rights.elevated = elevation.TokenIsElevated != 0;
    }
    CloseHandle(token);
    CloseHandle(process);
    return answer;
}

ForegroundRights::ForegroundRights()
    : ForegroundRights(SystemCalls{&systemForegroundProcess, &processRights}) {}

// m_calls is declared before m_ours, so it is already filled when the initializer of m_ours calls
// through it.
ForegroundRights::ForegroundRights(SystemCalls calls)
    : m_calls(std::move(calls)), m_ours(m_calls.rightsOf(GetCurrentProcessId())) {}

bool ForegroundRights::foregroundOutranksUs() const {
    // Without our own rights there is nothing to compare with.
    if (m_ours.kind != RightsAnswer::Kind::Known) {
        return false;
    }
    const DWORD front = m_calls.foregroundProcess();
    if (front == 0 || front == GetCurrentProcessId()) {
        return false;
    }
    return outranks(m_calls.rightsOf(front), m_ours.rights);
}

} // namespace trelvane
