#pragma once

#include "engine/Interfaces.h"

#include <windows.h>

#include <string>
#include <vector>

namespace trelvane {

// A process of its own that releases the keys this program pressed when the program ends
// without releasing them, however it ends: TerminateProcess too (Task Manager's End task,
// taskkill /F, Windows ending a program that hangs), which runs none of the program's code.
// It is the program's own file started again with kOption. The two share a record of the
// keys that are down, which the program keeps as it sends them; the watchdog waits for the
// program's process to end, then sends the key-up of every key the record still holds, with
// the program's own mark, and ends.
class WinKeyWatchdog {
public:
    // The option, first on the command line, that makes the program the watchdog.
    static constexpr const char* kOption = "--release-keys-of";

    // Starts the watchdog of this process. Not running when it could not be started.
    WinKeyWatchdog();
    WinKeyWatchdog(const WinKeyWatchdog&) = delete;
    WinKeyWatchdog& operator=(const WinKeyWatchdog&) = delete;
    // The record goes with this process; the watchdog ends once the process has.
    ~WinKeyWatchdog();

    bool isRunning() const { return m_record != nullptr; }

    // Each is a store into shared memory: safe in a crash handler and on any thread.
    // The key is about to go down.
    void pressing(const KeyboardInput& input);
    // The key is up: its key-up went out, or its key-down did not.
    void released(const KeyboardInput& input);

    // The shared record: one bit a code, by the kind of code the key was pressed with.
    struct Record {
        static constexpr std::size_t kWords = 65536 / 32;
        volatile LONG scanCodes[kWords];
        volatile LONG virtualKeys[kWords];
    };

private:
    HANDLE m_mapping = nullptr;
    Record* m_record = nullptr;
};

// The watchdog's own run, given the arguments after kOption: the program's process and the
// shared record, as the handle numbers it inherited. Waits for the program to end, then sends
// the key-up of each key the record holds through `keys`. The exit status: 0, or 2 when the
// arguments name no such handles.
int runKeyWatchdog(const std::vector<std::string>& arguments, KeyInjector& keys);

} // namespace trelvane
