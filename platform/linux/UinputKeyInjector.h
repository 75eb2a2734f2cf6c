#pragma once

#include "platform/linux/EvdevKeyInjector.h"

#include <linux/uinput.h>

#include <memory>
#include <span>
#include <string>

namespace trelvane {

// The device set-up requests of uinput, kept apart from the event stream so that
// tests can record them and write the events into a pipe.
class UinputControl {
public:
    virtual ~UinputControl() = default;
    // Each returns 0, or the errno of the request that failed.
    virtual int setEventBit(int fd, int type) = 0;
    virtual int setKeyBit(int fd, int key) = 0;
    virtual int setAbsBit(int fd, int axis) = 0;
    virtual int setupAxis(int fd, const uinput_abs_setup& axis) = 0;
    virtual int setup(int fd, const uinput_setup& setup) = 0;
    virtual int create(int fd) = 0;
    virtual int destroy(int fd) = 0;
};

// The requests as ioctls on a uinput descriptor.
class IoctlUinputControl final : public UinputControl {
public:
    int setEventBit(int fd, int type) override;
    int setKeyBit(int fd, int key) override;
    int setAbsBit(int fd, int axis) override;
    int setupAxis(int fd, const uinput_abs_setup& axis) override;
    int setup(int fd, const uinput_setup& setup) override;
    int create(int fd) override;
    int destroy(int fd) override;
};

// Sends keys through one virtual keyboard of its own, created at construction with
// every key of the tables but the system's own (power, sleep, wake, the Windows keys) and
// destroyed with the injector (the kernel then releases the keys it still holds, whatever
// ended the program). Each change of a key is one write() of an EV_KEY and an EV_SYN event,
// which is async-signal-safe and needs no flush.
class UinputKeyInjector final : public EvdevKeyInjector {
public:
    static constexpr const char* kDeviceName = "Trelvane virtual keyboard";

    // Takes over `fd` (an open uinput device, or whatever stands in for one).
    UinputKeyInjector(int fd, std::unique_ptr<UinputControl> control,
                      KeyOutputTroubleSink troubles = {});
    ~UinputKeyInjector() override;

    // The keys the device offers, in ascending order.
    static std::span<const std::uint16_t> deviceKeys();

    // False when the device could not be made; setupError() says why.
    bool isAvailable() const override { return m_created; }

    // The errno of the set-up request that failed (0 when none did) and its name.
    int setupError() const { return m_setupError; }
    const std::string& failedRequest() const { return m_failedRequest; }

protected:
    bool emitKey(std::uint16_t key, bool down) override;
    bool canSend(std::uint16_t key) const override;

private:
    int m_fd;
    std::unique_ptr<UinputControl> m_control;
    bool m_created = false;
    bool m_writeFailureReported = false;
    int m_setupError = 0;
    std::string m_failedRequest;
};

} // namespace trelvane
