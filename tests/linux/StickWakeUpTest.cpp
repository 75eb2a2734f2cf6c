// The wake-up source follows the node of the stick the device id reads: FIFOs in a folder
// stand in for the evdev nodes.
#include "platform/linux/StickWakeUp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace trelvane {
namespace {

class FifoNodes final : public StickNodes {
public:
    FifoNodes() {
        char dir[] = "/tmp/trelvane-wake-XXXXXX";
        m_dir = ::mkdtemp(dir);
    }
    ~FifoNodes() override {
        for (auto& [name, fd] : m_writers) {
            ::close(fd);
            ::unlink((m_dir + "/" + name).c_str());
        }
        ::rmdir(m_dir.c_str());
    }
    // A node named `name` at the device id; a plug change when `plugged` says so.
    void put(std::int16_t deviceId, const std::string& name) {
        const std::string path = m_dir + "/" + name;
        if (m_writers.count(name) == 0) {
            ::mkfifo(path.c_str(), 0600);
            // Held open for writing, so that the reader never sees an end.
            m_writers[name] = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        }
        m_paths[deviceId] = path;
    }
    void unplug(std::int16_t deviceId) { m_paths.erase(deviceId); }
    void plugChange() { ++m_changes; }
    // A report of the stick: something to read on the node.
    void report(const std::string& name) {
        const char byte = 1;
        ASSERT_EQ(::write(m_writers.at(name), &byte, 1), 1);
    }

    const char* nodePath(std::int16_t deviceId) override {
        ++lookups;
        const auto it = m_paths.find(deviceId);
        return it == m_paths.end() ? nullptr : it->second.c_str();
    }
    std::uint64_t deviceChanges() const override { return m_changes; }

    int lookups = 0;

private:
    std::string m_dir;
    std::map<std::string, int> m_writers;
    std::map<std::int16_t, std::string> m_paths;
    std::uint64_t m_changes = 0;
};

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(StickWakeUp, FollowsTheDeviceIdAndPlugChanges) {
    FifoNodes nodes;
    nodes.put(0, "stick0");
    nodes.put(1, "stick1");
    StickWakeUp wake(nodes);

    const int first = wake.follow(0);
    ASSERT_GE(first, 0);
    EXPECT_FALSE(readable(first)) << "a stick at rest wakes nothing";
    nodes.report("stick0");
    EXPECT_TRUE(readable(first));
    EXPECT_TRUE(wake.drain());
    EXPECT_FALSE(readable(first)) << "drained";

    // Nothing changed: the same node, and no lookup.
    const int lookups = nodes.lookups;
    EXPECT_EQ(wake.follow(0), first);
    EXPECT_EQ(nodes.lookups, lookups);

    // Another device id: the other stick's node.
    const int second = wake.follow(1);
    ASSERT_GE(second, 0);
    nodes.report("stick0");
    EXPECT_FALSE(readable(second)) << "the first stick no longer wakes the window";
    nodes.report("stick1");
    EXPECT_TRUE(readable(second));
    wake.drain();

    // Unplugged and another stick plugged in at that place: its node is followed.
    nodes.put(1, "stick1-again");
    nodes.plugChange();
    const int third = wake.follow(1);
    ASSERT_GE(third, 0);
    nodes.report("stick1");
    EXPECT_FALSE(readable(third));
    nodes.report("stick1-again");
    EXPECT_TRUE(readable(third));

    // No stick at the id: nothing to watch.
    nodes.unplug(1);
    nodes.plugChange();
    EXPECT_EQ(wake.follow(1), -1);
    EXPECT_FALSE(wake.drain());
}

TEST(StickWakeUp, ANodeThatCannotBeOpenedIsNotTriedAgainUntilSomethingChanges) {
    FifoNodes nodes;
    StickWakeUp wake(nodes);
    EXPECT_EQ(wake.follow(0), -1);
    const int lookups = nodes.lookups;
    for (int i = 0; i < 100; ++i) {
        wake.follow(0);
    }
    EXPECT_EQ(nodes.lookups, lookups) << "no lookup on every tick";
    nodes.put(0, "late");
    nodes.plugChange();
    EXPECT_GE(wake.follow(0), 0);
}

} // namespace
} // namespace trelvane
