#pragma once

#include "ui/TessaronLookAndFeel.h"

#include <memory>

/** Holds the process's one look-and-feel. Its destructor removes it as the framework's
    default before it is destroyed, so nothing is left pointing at a dead look-and-feel. */
struct TessaronLnfHolder
{
    TessaronLnfHolder() = default;
    ~TessaronLnfHolder();

    TessaronLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (TessaronLnfHolder)
};

/** The shared holder, created (themed and installed as the framework's default) when no
    owner holds it any more. Keep the pointer while showing components that use it. */
std::shared_ptr<TessaronLnfHolder> getSharedLookAndFeel();

/** The locked check-and-create behind getSharedLookAndFeel(). */
std::shared_ptr<TessaronLnfHolder> acquireSharedLookAndFeel();
