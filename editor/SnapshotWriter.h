#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The texts of a snapshot's caption strip. */
struct SnapshotCaption
{
    juce::String version;
    juce::String viewName;
    juce::String modeName;
    juce::String details;
};

/** The caption of the current view: the spectrum's analysis figures are given only in
    view mode 0; channelModeIndex is the footer's channel pill index. */
SnapshotCaption makeSnapshotCaption (int viewMode, int channelModeIndex,
                                     int fftOrder = 0, float slopeDb = 0.0f, float minDb = 0.0f, float maxDb = 0.0f);

struct IFftSettings;
struct IRangeSettings;

/** The caption with the spectrum's current analysis figures. */
SnapshotCaption makeSnapshotCaption (int viewMode, int channelModeIndex,
                                     const IFftSettings& fft, const IRangeSettings& range);

/** The component at twice its own (untransformed) size above a 60-pixel caption strip;
    an RGB image, or a null one when the component is empty. */
juce::Image renderSnapshot (juce::Component& component, const SnapshotCaption& caption);

/** Writes snapshots as PNG files into the product folder under Pictures, Desktop or home.
    The clock, the folder candidates and the file stream can be replaced for tests. */
class SnapshotWriter
{
public:
    SnapshotWriter();

    /** The full path of the written file, or empty on any failure (no file is left behind). */
    juce::String saveSnapshot (juce::Component& component, const SnapshotCaption& caption) const;

    /** "Tessaron" inside the first existing candidate, or empty. */
    juce::String getSnapshotFolder() const;

    /** The folder as "<parent>/<name>", e.g. "Pictures/Tessaron", or empty. */
    juce::String snapshotFolderText() const;

    /** The file name for a moment: "Tessaron-YYYYmmdd-HHMMSS.png" in local time. */
    static juce::String fileNameFor (juce::Time time);

    std::function<juce::Time()> clock;
    std::function<juce::Array<juce::File>()> candidateFolders;
    std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> openStream;
};
