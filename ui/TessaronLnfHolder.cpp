#include "ui/TessaronLnfHolder.h"

namespace
{
    struct SharedLookAndFeelState
    {
        juce::SpinLock lock;
        std::weak_ptr<TessaronLnfHolder> current;
    };

    SharedLookAndFeelState& sharedState()
    {
        static SharedLookAndFeelState state;
        return state;
    }
}

TessaronLnfHolder::~TessaronLnfHolder()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Cached typefaces were resolved through this look-and-feel.
    juce::Typeface::clearTypefaceCache();
}

std::shared_ptr<TessaronLnfHolder> acquireSharedLookAndFeel()
{
    auto& state = sharedState();
    const juce::SpinLock::ScopedLockType sl (state.lock);

    if (auto existing = state.current.lock())
        return existing;

    // A half-built holder is destroyed before the shared pointer exists, which
    // resets the default look-and-feel again.
    auto holder = std::make_unique<TessaronLnfHolder>();
    holder->lookAndFeel.applyTheme();
    juce::LookAndFeel::setDefaultLookAndFeel (&holder->lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    std::shared_ptr<TessaronLnfHolder> shared (std::move (holder));
    state.current = shared;
    return shared;
}

std::shared_ptr<TessaronLnfHolder> getSharedLookAndFeel()
{
    return acquireSharedLookAndFeel();
}
