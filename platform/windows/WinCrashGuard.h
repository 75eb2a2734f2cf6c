#pragma once

namespace trelvane {

// An abnormal end on Windows (an exception nobody handles, a fault, std::terminate, abort)
// first releases the keys the program holds down, then ends the program as it would have
// ended without the guard: the handlers that were there before run after it.
class WinCrashGuard {
public:
    // What releases the held keys; an abnormal end calls it at most once, on the thread that
    // failed.
    using Release = void (*)(void* context);

    // Installs the unhandled-exception filter, the terminate handler and the abort handler.
    static void install();
    // The release an abnormal end calls; a null one: nothing is released.
    static void setRelease(Release release, void* context);
};

// While it lives, an abnormal end releases what `holder.releaseHeldKeys()` releases (the key
// output's one release, through the window model).
template <typename Holder> class ReleaseOnCrash {
public:
    explicit ReleaseOnCrash(Holder& holder) { WinCrashGuard::setRelease(&release, &holder); }
    ReleaseOnCrash(const ReleaseOnCrash&) = delete;
    ReleaseOnCrash& operator=(const ReleaseOnCrash&) = delete;
    ~ReleaseOnCrash() { WinCrashGuard::setRelease(nullptr, nullptr); }

private:
    static void release(void* holder) { static_cast<Holder*>(holder)->releaseHeldKeys(); }
};

} // namespace trelvane
