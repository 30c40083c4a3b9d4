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

    /** No button under `parent`, outside `inner`, takes the keyboard focus. */
    void keepKeysOffButtonsOutside (juce::Component& parent, const juce::Component& inner)
    {
        for (auto* child : parent.getChildren())
        {
            if (child == &inner)
                continue;

            if (dynamic_cast<juce::Button*> (child) != nullptr)
                child->setWantsKeyboardFocus (false);

            keepKeysOffButtonsOutside (*child, inner);
        }
    }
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

    moveTo (withinDisplay (wanted.withSize (window->getWidth(), window->getHeight())));

    // The shortcuts work from the start: whenever the window gains the focus, the keys go to
    // the editor, not to the window itself or to a button of the framework's own notice above
    // the editor (which still clicks).
    if (editor != nullptr)
    {
        window->setWantsKeyboardFocus (false);
        keepKeysOffButtonsOutside (*content, *editor);

        if (window->hasKeyboardFocus (true) && ! editor->hasKeyboardFocus (true))
            editor->grabKeyboardFocus();
    }

    // The window that replaced the framework's first one takes the focus that one had: a
    // program without it closes its menus as they open.
    window->toFront (true);

    // A window manager tells the frame it puts round the window once it has taken the window
    // on, and may change nothing else the program would hear of: it is looked for until then.
    if (! frameSeen)
        startTimer (50);
}

bool StandaloneWindow::resizeEditor (juce::Point<int> size)
{
    if (window == nullptr || editor == nullptr || ! window->isUsingNativeTitleBar())
        return false;

    updateSizeLimits();
    if (movingItself)
        return false;

    // Round the editor: the notice that the input is muted.
    const auto wanted = window->getBounds().withSize (size.x + window->getWidth() - editor->getWidth(),
                                                      size.y + window->getHeight() - editor->getHeight());
    moveTo (withinDisplay (wanted));
    return true;
}

void StandaloneWindow::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (movingItself || window == nullptr || ! window->isUsingNativeTitleBar())
        return;

    updateSizeLimits();

    if (! frameSeen && windowFrameOf (*window))
        learnFrame();

    if (isBelowItsMinimum())
    {
        // Something that ignores the size hints (no window manager, or one that does not care)
        // made the window smaller than the editor: it takes the editor's size again.
        const juce::ScopedValueSetter<bool> ownMove (movingItself, true);
        window->setBoundsConstrained (window->getBounds());
    }
}

void StandaloneWindow::timerCallback()
{
    // Without a window manager no frame is ever told: a minute is more than any takes.
    if (window == nullptr || frameSeen || ++framePolls > 1200)
        stopTimer();
    else if (! movingItself && windowFrameOf (*window))
        learnFrame();
}

void StandaloneWindow::learnFrame()
{
    frameSeen = true;
    stopTimer();

    // The place and size a window manager reports with the frame can be older than the
    // program's own last request (the framework's first window's, say): that request stands.
    if (! asked.isEmpty() && window->getBounds() != asked)
        moveTo (asked);

    {
        const juce::ScopedValueSetter<bool> ownMove (movingItself, true);
        if (fitToDisplay)
            fitToDisplay();
    }

    // The window fits the display frame and all, and the limits hold the frame.
    const auto fitted = withinDisplay (window->getBounds());
    if (fitted != window->getBounds())
        moveTo (fitted);
    else
        updateSizeLimits();

    window->toFront (true);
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
    const juce::ScopedValueSetter<bool> ownMove (movingItself, true);
    updateSizeLimits();
    window->setBoundsConstrained (bounds);
    asked = window->getBounds();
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

    const auto minWidth = editorLimits->getMinimumWidth() + extraWidth, minHeight = editorLimits->getMinimumHeight() + extraHeight;
    const auto maxWidth = editorLimits->getMaximumWidth() + extraWidth, maxHeight = editorLimits->getMaximumHeight() + extraHeight;
    if (minWidth == limits->getMinimumWidth() && minHeight == limits->getMinimumHeight()
        && maxWidth == limits->getMaximumWidth() && maxHeight == limits->getMaximumHeight())
        return;

    limits->setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // The native window keeps its own copy of the limits, for the window manager.
    if (auto* peer = window->getPeer())
        peer->setConstrainer (limits);
}

bool StandaloneWindow::isBelowItsMinimum() const
{
    const auto* limits = window->getConstrainer();
    const auto frame = knownFrameOf (*window);
    return limits != nullptr
        && (window->getWidth() < limits->getMinimumWidth() - frame.getLeftAndRight()
            || window->getHeight() < limits->getMinimumHeight() - frame.getTopAndBottom());
}
