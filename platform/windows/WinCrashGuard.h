#pragma once

namespace trelvane {

// An abnormal end on Windows (an exception nobody handles, a fault, std::terminate, abort)
// first releases the keys the program holds down, then ends the program as it would have
// ended without the guard: the handlers that were there before run after it. The end may
// come on any thread, while the window's thread goes on ticking: once the release has begun,
// no key goes down any more (WinKeyInjector refuses key-downs).
class WinCrashGuard {
public:
    // What releases the held keys: the function and its context, handed over as one.
    struct Releaser {
        void (*release)(void* context);
        void* context;
    };

    // Installs the unhandled-exception filter, the terminate handler and the abort handler.
    static void install();
    // The releaser an abnormal end calls at most once, on the thread that failed; null:
    // nothing is released. It must live until it is replaced: replacing it waits for a
    // release in progress on another thread.
    static void setReleaser(const Releaser* releaser);
    // An abnormal end has begun releasing the keys.
    static bool releasing();
};

// While it lives, an abnormal end releases what `holder.releaseHeldKeys()` releases (the key
// output's one release, through the window model).
template <typename Holder> class ReleaseOnCrash {
public:
    explicit ReleaseOnCrash(Holder& holder) : m_releaser{&release, &holder} {
        WinCrashGuard::setReleaser(&m_releaser);
    }
    ReleaseOnCrash(const ReleaseOnCrash&) = delete;
    ReleaseOnCrash& operator=(const ReleaseOnCrash&) = delete;
    ~ReleaseOnCrash() { WinCrashGuard::setReleaser(nullptr); }

private:
    static void release(void* holder) { static_cast<Holder*>(holder)->releaseHeldKeys(); }

    const WinCrashGuard::Releaser m_releaser;
};

} // namespace trelvane
