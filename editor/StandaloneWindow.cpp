#include "editor/StandaloneWindow.h"

StandaloneWindow::~StandaloneWindow()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

void StandaloneWindow::attach (juce::Component* topLevel)
{
    auto* documentWindow = dynamic_cast<juce::DocumentWindow*> (topLevel);
    if (window != nullptr || documentWindow == nullptr || documentWindow->isUsingNativeTitleBar())
        return;

    window = documentWindow;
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
    window->setUsingNativeTitleBar (true);
    fitOnDisplay (wanted);
}

void StandaloneWindow::componentMovedOrResized (juce::Component&, bool, bool)
{
    // A window manager tells the frame it puts round the window only after the window shows;
    // the window then goes where it was meant to go, frame and all, once.
    if (frameKnown || window == nullptr || ! window->isUsingNativeTitleBar())
        return;

    if (auto* peer = window->getPeer())
        if (peer->getFrameSizeIfPresent())
            fitOnDisplay (placed.withSize (window->getWidth(), window->getHeight()));
}

void StandaloneWindow::fitOnDisplay (juce::Rectangle<int> wanted)
{
    auto* peer = window->getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    frameKnown = (bool) frame;

    // The stored size stays whenever it fits the user area of the display; the editor's
    // resize limits, kept by the window's constrainer, stand above the display's size.
    auto bounds = wanted;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (wanted))
        bounds = wanted.constrainedWithin (frameKnown ? frame->subtractedFrom (display->userArea) : display->userArea);

    placed = bounds;
    window->setBoundsConstrained (bounds);
}
