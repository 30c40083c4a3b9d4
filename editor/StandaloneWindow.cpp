#include "editor/StandaloneWindow.h"

namespace
{
    /** The frame a window manager put round the window, once it has told it. */
    juce::ComponentPeer::OptionalBorderSize windowFrameOf (const juce::Component& window)
    {
        if (auto* peer = window.getPeer())
            return peer->getFrameSizeIfPresent();

        return {};
    }

    juce::BorderSize<int> knownFrameOf (const juce::Component& window)
    {
        const auto frame = windowFrameOf (window);
        return frame ? *frame : juce::BorderSize<int>();
    }

    juce::Point<int> frameTopLeft (const juce::BorderSize<int>& frame)
    {
        return { frame.getLeft(), frame.getTop() };
    }

    // A window manager that keeps moving the window away from where it is asked to go wins.
    constexpr int maxCorrections = 8;
}

StandaloneWindow::~StandaloneWindow()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

void StandaloneWindow::attach (juce::Component* topLevel, juce::AudioProcessorEditor& content, std::function<void()> fit)
{
    auto* documentWindow = dynamic_cast<juce::DocumentWindow*> (topLevel);
    if (window != nullptr || documentWindow == nullptr || documentWindow->isUsingNativeTitleBar())
        return;

    window = documentWindow;
    editor = &content;
    fitToDisplay = std::move (fit);
    window->addComponentListener (this);

    // Once the window has finished placing itself: switching while it is still being built
    // leaves it at the place it had for its first, tiny size.
    juce::MessageManager::callAsync ([self = juce::WeakReference<StandaloneWindow> (this)]
    {
        if (self != nullptr)
            self->useNativeTitleBar();
    });
}

void StandaloneWindow::useNativeTitleBar()
{
    auto* content = window != nullptr ? window->getContentComponent() : nullptr;
    if (content == nullptr || window->isUsingNativeTitleBar())
        return;

    // The framework's own title bar and borders go with the switch, but the window would keep
    // the outer size that held them and hand their room to the editor, which then grew (and
    // stored its growth) at every start.
    // The top-left stays: it is where the window was stored, so it opens there again next time.
    const auto wanted = window->getBounds().withSize (content->getWidth(), content->getHeight());
    {
        const juce::ScopedValueSetter<bool> ownMove (movingItself, true);
        window->setUsingNativeTitleBar (true);
        window->setSize (wanted.getWidth(), wanted.getHeight());

        // The editor may take another scale for the display: the window follows its size.
        if (fitToDisplay)
            fitToDisplay();
    }

    placing = true;
    placed = withinDisplay (wanted.withSize (window->getWidth(), window->getHeight()));
    moveTo (placed);

    // The window that replaced the framework's first one takes the focus that one had: a
    // program without it closes its menus as they open.
    window->toFront (true);
}

void StandaloneWindow::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (movingItself || window == nullptr || ! window->isUsingNativeTitleBar())
        return;

    updateSizeLimits();

    if (placing)
        settlePlacement();

    if (isBelowItsMinimum())
    {
        // Something that ignores the size hints (no window manager, or one that does not care)
        // made the window smaller than the editor: it takes the editor's size again.
        const juce::ScopedValueSetter<bool> ownMove (movingItself, true);
        window->setBoundsConstrained (window->getBounds());
    }
}

void StandaloneWindow::settlePlacement()
{
    // A window manager tells the frame it puts round the window only after the window shows,
    // and puts the window where it was asked to go by its own rule (the frame's corner or the
    // window's own, after its gravity); until then nothing can be told about the place.
    const auto frame = windowFrameOf (*window);
    if (! frame)
        return;

    if (! frameSeen)
    {
        frameSeen = true;
        {
            const juce::ScopedValueSetter<bool> ownMove (movingItself, true);
            if (fitToDisplay)
                fitToDisplay();
        }
        placed = withinDisplay (placed.withSize (window->getWidth(), window->getHeight()));

        // Asked again now that the window manager has taken the window on.
        window->toFront (true);
    }

    // The window manager put the frame's corner where the window's own corner was asked
    // for, before the frame was known: ask again, for the frame's corner. A report of that
    // place may come late, after the window was asked to move, and only asks the same again.
    // Anywhere else, the window is where it was wanted or was moved on purpose.
    if (window->getPosition() == placed.getPosition() + frameTopLeft (*frame) && corrections < maxCorrections)
    {
        ++corrections;
        moveTo (placed);
    }
    else if (window->getPosition() != placed.getPosition())
    {
        placing = false;
    }
}

juce::Rectangle<int> StandaloneWindow::withinDisplay (juce::Rectangle<int> wanted) const
{
    // The stored size stays whenever it fits the user area of the display; the editor's
    // resize limits, kept by the window's constrainer, stand above the display's size.
    const auto frame = windowFrameOf (*window);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (wanted))
        return wanted.constrainedWithin (frame ? frame->subtractedFrom (display->userArea) : display->userArea);

    return wanted;
}

void StandaloneWindow::moveTo (juce::Rectangle<int> bounds)
{
    // The framework asks the native window for the frame's corner when it knows the frame,
    // for the window's own corner otherwise.
    const juce::ScopedValueSetter<bool> ownMove (movingItself, true);
    updateSizeLimits();
    window->setBoundsConstrained (bounds);
}

void StandaloneWindow::updateSizeLimits()
{
    auto* limits = window->getConstrainer();
    auto* editorLimits = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (limits == nullptr || editorLimits == nullptr)
        return;

    // The framework works out the native window's size hints from these limits less the
    // frame, so they hold the frame, and what the window shows round the editor (the notice
    // that the input is muted). Its own placing asks the editor, not these limits.
    const auto frame = knownFrameOf (*window);
    // A window squeezed from outside holds less than the editor: it adds nothing then.
    const int extraWidth = juce::jmax (0, window->getWidth() - editor->getWidth()) + frame.getLeftAndRight();
    const int extraHeight = juce::jmax (0, window->getHeight() - editor->getHeight()) + frame.getTopAndBottom();

    limits->setSizeLimits (editorLimits->getMinimumWidth() + extraWidth, editorLimits->getMinimumHeight() + extraHeight,
                           editorLimits->getMaximumWidth() + extraWidth, editorLimits->getMaximumHeight() + extraHeight);
}

bool StandaloneWindow::isBelowItsMinimum() const
{
    const auto* limits = window->getConstrainer();
    const auto frame = knownFrameOf (*window);
    return limits != nullptr
        && (window->getWidth() < limits->getMinimumWidth() - frame.getLeftAndRight()
            || window->getHeight() < limits->getMinimumHeight() - frame.getTopAndBottom());
}
