#pragma once

#include <juce_core/juce_core.h>

/** One usage event: a name and string parameters (keys compared ignoring case, kept
    in the order they were set). Callers build it on the stack; the analytics manager
    copies it. */
struct AnalyticsEvent
{
    juce::String name;
    juce::StringPairArray params { true };
};
