#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The help texts behind the hint bar: a stack ordered by priority whose top entry (or the
    default content when empty) is reported to one listener. Message thread only. */
class HintManager
{
public:
    struct HintContent
    {
        juce::String gesture;
        juce::String text;
    };

    /** Keeps one entry on the stack; letting it go removes the entry. May outlive the manager. */
    class Handle
    {
    public:
        Handle() = default;
        Handle (Handle&& other) noexcept;
        Handle& operator= (Handle&& other) noexcept;
        ~Handle();

        /** Removes the entry (when the manager is still alive) and empties the handle. */
        void reset();

        bool isEmpty() const noexcept { return manager == nullptr; }

    private:
        friend class HintManager;
        Handle (HintManager* owner, int entryId, std::shared_ptr<std::atomic<bool>> flag) noexcept;

        HintManager* manager = nullptr;
        int id = 0;
        std::shared_ptr<std::atomic<bool>> alive;

        JUCE_DECLARE_NON_COPYABLE (Handle)
    };

    using Listener = std::function<void (const HintContent&)>;

    HintManager();
    ~HintManager();

    /** The priority of the hints a view or panel shows while the pointer is over it. */
    static constexpr int hoverPriority = 20;

    [[nodiscard]] Handle push (const juce::String& gesture, const juce::String& text, int priority);
    [[nodiscard]] Handle push (const HintContent& content, int priority);

    /** Replaces the default content and reports the current top content to the listener. */
    void setDefault (const HintContent& content);

    /** Installs the listener (an empty function removes it) and, when set, reports the top content at once. */
    void setOnChange (Listener listener);

    /** The first entry's content, or the default content when the stack is empty. */
    const HintContent& getTop() const noexcept;

    /** Shown while no entry is pushed; the owner may set it directly. */
    HintContent defaultContent;

private:
    struct Entry
    {
        int id;
        int priority;
        HintContent content;
    };

    void remove (int id);
    void notify();

    std::vector<Entry> entries;
    int nextId = 0;
    Listener onChange;
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (HintManager)
};
