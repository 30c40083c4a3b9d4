/*
 * Checks a hint manager that keeps pushed hints ranked by priority and reports the top one to a
 * listener, falling back to a default when no hint remains. push returns a Handle. Resetting,
 * reassigning or destroying the handle removes its entry and reports the new top. The fixture
 * installs a default and a Recorder listener, then clears whatever the install reported. The tests
 * cover equal and differing priorities, move assignment, empty handles, handles that outlive the
 * manager, and a listener that pushes from inside its own notification.
 */
#include "ui/HintManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    using Content = HintManager::HintContent;

    struct Recorder
    {
        std::vector<juce::String> texts;
        // Each report is stored as "gesture:text", so one string comparison checks both fields.
        HintManager::Listener listener() { return [this] (const Content& c) { texts.push_back (c.gesture + ":" + c.text); }; }
        juce::String last() const { return texts.empty() ? juce::String ("<none>") : juce::String (texts.back()); }
    };

    struct HintManagerTest : ::testing::Test
    {
        HintManagerTest()
        {
            manager.setDefault ({ "HOVER", "To see tooltips" });
            manager.setOnChange (recorder.listener());
            // Installing the listener reports once, so the record is cleared and each test starts
            // empty.
            recorder.texts.clear();
        }

        HintManager manager;
        Recorder recorder;
    };
}

TEST_F (HintManagerTest, EqualPrioritiesKeepPushOrder)
{
    auto a = manager.push ("DRAG", "A", 20);
    EXPECT_EQ (recorder.last(), "DRAG:A");
    // The tied push at priority 20 still reports, but A remains on top because ties go to the
    // earliest entry.
    auto b = manager.push ({ "CLICK", "B" }, 20);
    EXPECT_EQ (recorder.last(), "DRAG:A") << "the earlier push stays on top";

    a.reset();
    EXPECT_EQ (recorder.last(), "CLICK:B");
    // Assigning an empty handle also removes B's entry. With no entries left, the default is
    // reported.
    b = {};
    EXPECT_EQ (recorder.last(), "HOVER:To see tooltips");
}

TEST_F (HintManagerTest, HigherPriorityWinsAndItsRemovalRevealsTheRest)
{
    auto a = manager.push ("DRAG", "A", 20);
    // Priority 30 takes over at once. Priority 25 stays hidden behind it, and once C goes, D at 25
    // beats A at 20.
    auto c = manager.push ("KEY E", "C", 30);
    EXPECT_EQ (recorder.last(), "KEY E:C");
    auto d = manager.push ("CLICK", "D", 25);
    EXPECT_EQ (recorder.last(), "KEY E:C");

    c.reset();
    EXPECT_EQ (recorder.last(), "CLICK:D");
    d.reset();
    EXPECT_EQ (recorder.last(), "DRAG:A");
}

TEST_F (HintManagerTest, MoveAssignmentRemovesTheOldEntryFirst)
{
    auto handle = manager.push ("DRAG", "old", 20);
    recorder.texts.clear();

    handle = manager.push ("DRAG", "new", 20);

    // The push reports "old" still on top; then the assignment removes it and reports "new".
    ASSERT_EQ (recorder.texts.size(), 2u);
    EXPECT_EQ (recorder.texts[0], "DRAG:old");
    EXPECT_EQ (recorder.texts[1], "DRAG:new");
    EXPECT_EQ (manager.getTop().text, "new");

    handle.reset();
    EXPECT_EQ (recorder.last(), "HOVER:To see tooltips");
}

TEST_F (HintManagerTest, ResetReportsEvenWhenTheEntryIsGoneAndEmptyHandlesAreHarmless)
{
    auto a = manager.push ("DRAG", "A", 20);
    // The move leaves a empty and gives its entry to moved.
    HintManager::Handle moved (std::move (a));
    EXPECT_TRUE (a.isEmpty());
    recorder.texts.clear();

    a.reset(); // empty: nothing
    EXPECT_TRUE (recorder.texts.empty());

    // The first reset removes the entry and reports once. A second reset on the now-detached
    // handle reports nothing more.
    moved.reset();
    ASSERT_EQ (recorder.texts.size(), 1u);
    moved.reset(); // already detached
    EXPECT_EQ (recorder.texts.size(), 1u);
}

TEST_F (HintManagerTest, ListenerInstallReportsOnceAndEmptyListenerIsSilent)
{
    HintManager fresh;
    // The default is set through the defaultContent field directly, before any listener exists.
    fresh.defaultContent = { "HOVER", "To see tooltips" };
    Recorder r;
    // Installing a listener reports the current top immediately, which here is the default.
    fresh.setOnChange (r.listener());
    ASSERT_EQ (r.texts.size(), 1u);
    EXPECT_EQ (r.texts[0], "HOVER:To see tooltips");

    // An empty listener silences reporting, so the push and reset below add nothing to r.
    fresh.setOnChange ({});
    auto h = fresh.push ("DRAG", "A", 20);
    h.reset();
    EXPECT_EQ (r.texts.size(), 1u);
}

TEST (HintManagerLifetime, HandlesOutliveTheManager)
{
    int calls = 0;
    auto manager = std::make_unique<HintManager>();
    manager->setOnChange ([&calls] (const HintManager::HintContent&) { ++calls; });

    auto early = manager->push ("DRAG", "A", 20);
    auto late = manager->push ("DRAG", "B", 20);
    // The handle is held on the heap so it can be destroyed after the manager.
    auto moved = std::make_unique<HintManager::Handle> (manager->push ("DRAG", "C", 30));
    const auto callsBefore = calls;

    // The manager's destructor does not notify, so calls is unchanged.
    manager.reset(); // the listener is not called by the destructor
    EXPECT_EQ (calls, callsBefore);

    // Three ways of letting go of a handle after the manager is gone: reset, assignment from an
    // empty handle, and destruction. None of them may call the listener.
    early.reset();
    late = HintManager::Handle();
    moved.reset();
    EXPECT_EQ (calls, callsBefore) << "no listener after the manager is gone";
}

TEST (HintManagerLifetime, ListenerMayPushWhileBeingNotified)
{
    HintManager manager;
    HintManager::Handle echo;
    bool pushed = false;
    juce::String lastSeen;

    manager.setOnChange ([&] (const HintManager::HintContent& c)
    {
        lastSeen = c.text;

        if (c.text == "A" && ! pushed)
        {
            pushed = true;
            // The nested push reports "echo", which at priority 30 beats A's 20. So lastSeen ends
            // as "echo" even though the outer report carried "A".
            echo = manager.push ("KEY E", "echo", 30);
        }
    });

    auto a = manager.push ("DRAG", "A", 20);
    EXPECT_EQ (lastSeen, "echo");
    // Removing echo reveals A again. pushed is already true, so no second echo is pushed.
    echo.reset();
    EXPECT_EQ (lastSeen, "A");
}
