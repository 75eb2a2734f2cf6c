#pragma once

namespace trelvane {

// Releases the held keys when the program ends other than by closing its window: on SIGSEGV,
// SIGABRT (std::terminate and a Qt fatal error end in it), SIGBUS and SIGFPE, and on exit()
// called while the window runs (Qt calls it when its X connection breaks). The program then
// ends as it would have: the signal is raised again with its default action. A signal that
// was ignored when the program started stays ignored. One instance at a time.
//
// `release` runs once, inside a signal handler or an exit handler: with the backends in
// their abnormal-end mode (endingAbnormally()) it must be async-signal-safe.
class AbnormalEndRelease {
public:
    using Release = void (*)(void* context);

    AbnormalEndRelease(Release release, void* context);
    // The handlers before come back; a later exit() releases nothing.
    ~AbnormalEndRelease();
    AbnormalEndRelease(const AbnormalEndRelease&) = delete;
    AbnormalEndRelease& operator=(const AbnormalEndRelease&) = delete;
};

// True from the moment an abnormal end begins to release the keys: a backend then does only
// what is async-signal-safe, and calls no library whose connection may be gone (Xlib).
bool endingAbnormally();

} // namespace trelvane
