#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The display-state keys shared by the editor, the presets and the saved state, with
    their defaults and the rule that brings a stored value back into range. */
namespace DisplayStateKeys
{
    inline const juce::Identifier display { "Display" };
    inline const juce::Identifier legacyDisplay { "DisplaySettings" };

    inline const juce::Identifier channelMode { "channelMode" };
    inline const juce::Identifier viewMode { "viewMode" };
    inline const juce::Identifier vScale { "vScale" };
    inline const juce::Identifier timeDivision { "timeDivision" };
    inline const juce::Identifier timeOffset { "timeOffset" };
    inline const juce::Identifier spectralColoring { "spectralColoring" };
    inline const juce::Identifier primaryVisible { "primaryVisible" };
    inline const juce::Identifier secondaryVisible { "secondaryVisible" };
    inline const juce::Identifier ghostVisible { "ghostVisible" };
    inline const juce::Identifier infinitePeak { "infinitePeak" };
    inline const juce::Identifier wtfFftIndex { "wtfFftIndex" };
    inline const juce::Identifier wtfScrollSpeed { "wtfScrollSpeed" };
    inline const juce::Identifier wtfReassign { "wtfReassign" };
    inline const juce::Identifier wtfColorScheme { "wtfColorScheme" };
    inline const juce::Identifier fftOrder { "fftOrder" };
    inline const juce::Identifier overlapFactor { "overlapFactor" };
    inline const juce::Identifier curveDecay { "curveDecay" };
    inline const juce::Identifier slope { "slope" };
    inline const juce::Identifier smoothing { "smoothing" };
    inline const juce::Identifier refPanelVisible { "refPanelVisible" };
    inline const juce::Identifier refFilePath { "refFilePath" };
    inline const juce::Identifier refLoopStart { "refLoopStart" };
    inline const juce::Identifier refLoopEnd { "refLoopEnd" };
    inline const juce::Identifier refMatchLoudness { "refMatchLoudness" };
    inline const juce::Identifier refTrimDb { "refTrimDb" };
    inline const juce::Identifier refPlaying { "refPlaying" };
    inline const juce::Identifier refSource { "refSource" };
    inline const juce::Identifier presetName { "presetName" };

    /** A "Display" tree holding every key above (except "presetName") at its default. */
    juce::ValueTree createDefaultState();

    /** Who takes a tree in: an out-of-range "channelMode" is clamped to 0..3 by the editor,
        while the processor, restoring a host's state, plays anything but 1, 2 and 3 as 0
        (Mid/Side), as every other reader of a stored mode does. */
    enum class Reader { editor, processor };

    /** Clamps or replaces, in place, every known key whose stored value is out of range,
        not finite or not of a usable type, so nothing restored can reach audio or a sample
        index as a non-finite or impossible number. Unknown keys are left alone. */
    void sanitise (juce::ValueTree& state, Reader reader = Reader::editor);

    /** False when a known key holds a value of the wrong kind: a number that is not finite
        or not a number at all, or a flag that is neither true nor false. */
    bool hasUsableValues (const juce::ValueTree& state);

    /** A "Display" tree with only the known keys of `state` (those above, "presetName"
        included); unknown properties and every child are dropped. */
    juce::ValueTree knownOnly (const juce::ValueTree& state);
}
