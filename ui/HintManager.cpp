/*
 * Keeps pushed hints in a vector sorted by descending priority, and reports the top one to a
 * single listener after each push, removal, default change or listener change. Each push returns a
 * move-only Handle that carries the entry id and a shared liveness flag. The manager's destructor
 * clears that flag, so a handle that outlives the manager empties itself without calling into it.
 */
#include "ui/HintManager.h"

#include <algorithm>
#include <utility>

HintManager::HintManager()
    : alive (std::make_shared<std::atomic<bool>> (true))
{
}

HintManager::~HintManager()
{
    // The flag is cleared before this object's share is dropped, so any Handle still holding it
    // reads false and skips remove().
    alive->exchange (false);
    alive.reset();
}

HintManager::Handle HintManager::push (const juce::String& gesture, const juce::String& text, int priority)
{
    return push (HintContent { gesture, text }, priority);
}

HintManager::Handle HintManager::push (const HintContent& content, int priority)
{
    // Ids increase with each push, so removing by id takes out only the entry that one handle
    // owns.
    const auto id = nextId++;
    entries.push_back ({ id, priority, content });

    // Stable: among equal priorities the earlier push stays on top.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.priority > b.priority; });

    notify();

    return Handle (this, id, alive);
}

void HintManager::setDefault (const HintContent& content)
{
    defaultContent = content;
    notify();
}

void HintManager::setOnChange (Listener listener)
{
    onChange = std::move (listener);
    notify();
}

const HintManager::HintContent& HintManager::getTop() const noexcept
{
    return entries.empty() ? defaultContent : entries.front().content;
}

// An id that is already gone leaves the vector unchanged, but the listener is still notified.
void HintManager::remove (int id)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [id] (const Entry& e) { return e.id == id; }),
                   entries.end());
    notify();
}

void HintManager::notify()
{
    if (onChange)
    {
        // The listener may push or reset handles; give it a copy that cannot move under it.
        const auto top = getTop();
        onChange (top);
    }
}

//==============================================================================
HintManager::Handle::Handle (HintManager* owner, int entryId, std::shared_ptr<std::atomic<bool>> flag) noexcept
    : manager (owner), id (entryId), alive (std::move (flag))
{
}

// The source loses its manager pointer and flag, so its destructor removes nothing; the entry now
// belongs to this handle.
HintManager::Handle::Handle (Handle&& other) noexcept
    : manager (std::exchange (other.manager, nullptr)),
      id (other.id),
      alive (std::move (other.alive))
{
}

HintManager::Handle& HintManager::Handle::operator= (Handle&& other) noexcept
{
    if (this != &other)
    {
        // The entry this handle held is released before the other's is taken over, so assigning a
        // new push to a handle replaces the old hint.
        reset();
        manager = std::exchange (other.manager, nullptr);
        id = other.id;
        alive = std::move (other.alive);
    }

    return *this;
}

HintManager::Handle::~Handle()
{
    reset();
}

void HintManager::Handle::reset()
{
    // The handle is emptied before removing, so a second reset finds nullptr and does nothing,
    // even one reached through the listener.
    auto* owner = std::exchange (manager, nullptr);
    auto flag = std::move (alive);

    // A default-constructed or moved-from handle has no owner, and a flag that reads false means
    // the manager is being or has been destroyed.
    if (owner != nullptr && flag != nullptr && flag->load())
        owner->remove (id);
}
