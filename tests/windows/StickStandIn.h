#pragma once

// What the stand-in winmm.dll of the tests and the tests share: the path joystick 0 takes,
// one point after another, in a named block of memory guarded by a named mutex.
#include <windows.h>

namespace trelvane::sticktest {

constexpr const wchar_t* kMappingName = L"Local\\TrelvaneStickStandIn";
constexpr const wchar_t* kMutexName = L"Local\\TrelvaneStickStandIn.Lock";
constexpr int kMaxPoints = 64;
// Each point of a path answers this many reads before the next one does, so that the
// program ticks on every point, whatever else reads the stick in between (the check for
// sticks plugged in reads it too, at most once a second).
constexpr LONG kReadsPerPoint = 4;

struct Shared {
    LONG points; // 0: the stick rests in the middle
    LONG x[kMaxPoints];
    LONG y[kMaxPoints];
    LONG current;   // the point being answered
    LONG readsOfIt; // the reads it answered so far
    LONG pathDone;  // the last point answered its reads
};

// The block and its mutex, made when they do not exist yet; false when they cannot be had.
inline bool openShared(HANDLE* mapping, HANDLE* mutex, Shared** shared) {
    *mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    *mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared),
                                  kMappingName);
    if (*mutex == nullptr || *mapping == nullptr) {
        return false;
    }
    *shared =
        static_cast<Shared*>(MapViewOfFile(*mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    return *shared != nullptr;
}

} // namespace trelvane::sticktest
