// The null backends build everywhere and let the whole window run without a joystick, key
// output or desktop.
#include "platform/null/NullBackends.h"
#include "platform/Choose.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "ui/Form2.h"

#include <gtest/gtest.h>

namespace trelvane {
namespace {

// Runs the whole window on the null services. Both settings files are supplied in memory, so
// loading finds them and the timer ticks can follow.
TEST(NullBackends, TheWindowRunsOnThemAndSendsNothing) {
    NullStickReader stick;
    NullKeyInjector keys;
    NullWaiter waiter;
    NullDesktop desktop;
    ScriptedDialogs dialogs;
    MemoryFileAccess files;
    files.files["/app/default.cfg"] = "NGEAR=1\r\n";
    files.files["/app/key.cfg"] = "//keys\r\n";
    EXPECT_FALSE(stick.isAvailable());
    EXPECT_FALSE(keys.isAvailable());
    EXPECT_FALSE(desktop.isAvailable());

    // The sample starts with known values because a failed read must leave the caller's data as it
    // was; X is checked for that.
    StickSample sample{1, 2, 3, 4};
    EXPECT_FALSE(stick.read(0, sample));
    EXPECT_EQ(sample.X, 1u);

    Form2 form(Form2Services{stick, keys, waiter, dialogs, files, desktop, "/app"});
    form.load();
    // Several ticks show that a reader which fails on each poll neither stops the window nor lets
    // a stale sample reach the gear logic.
    for (int i = 0; i < 10; ++i) {
        form.timerTick();
    }
    EXPECT_FALSE(form.tickCycle().lastReadSucceeded());
    EXPECT_EQ(form.shifter().latch.InsideZone, kFalse); // the gear state machine never ran
    form.menu(CommandId::MenuAppFolder);                // no desktop: said so, in both languages
    ASSERT_FALSE(dialogs.records.empty());
    EXPECT_EQ(dialogs.records.back().text,
              "The program folder could not be opened: /app\r无法打开程序目录：/app");
    form.close();
}

// The smallest interface firstAvailable can be tried on. The virtual destructor is needed because
// the fakes are destroyed through pointers to this type.
struct Service {
    virtual ~Service() = default;
    virtual bool isAvailable() const = 0;
    virtual int which() const = 0;
};
struct Fake final : Service {
    Fake(bool available, int id) : m_available(available), m_id(id) {}
    bool isAvailable() const override { return m_available; }
    int which() const override { return m_id; }
    bool m_available;
    int m_id;
};

TEST(ChooseBackend, FirstAvailableCandidateElseTheFallback) {
    struct Row {
        const char* name;
        std::vector<bool> available;
        int expected; // index of the chosen candidate, -1 the fallback
    };
    const Row rows[] = {
        {"first of two", {true, true}, 0},
        {"second when the first cannot work", {false, true}, 1},
        {"fallback when none can", {false, false}, -1},
        {"fallback when there are none", {}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::unique_ptr<Service>> candidates;
        for (std::size_t i = 0; i < row.available.size(); ++i) {
            // The position in the row becomes the fake's id, so which() tells the candidates
            // apart; for {false, true} the choice must report 1.
            candidates.push_back(std::make_unique<Fake>(row.available[i], static_cast<int>(i)));
        }
        // The candidates are moved in, so ownership passes to the call and what comes back is the
        // single chosen service. The fallback's id of -1 cannot collide with an index.
        auto chosen =
            firstAvailable<Service>(std::move(candidates), std::make_unique<Fake>(true, -1));
        EXPECT_EQ(chosen->which(), row.expected);
    }
}

} // namespace
} // namespace trelvane
