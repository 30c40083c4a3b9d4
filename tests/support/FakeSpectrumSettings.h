/*
 * Stands in for the spectrum display's settings in tests of the preference pages. Each setter
 * stores into a public field that a test can preset or read directly, and each getter returns it.
 * A few setters copy the clamps the pages depend on, so a value written out of range reads back as
 * the spectrum would keep it. Reference lines live in a fixed array, and the indexed accessors
 * reach only the first `count` entries.
 */
#pragma once

#include "views/ISpectrumDisplaySettings.h"
#include "views/ReferenceLine.h"

#include <algorithm>
#include <array>

/** The spectrum's settings without a spectrum: plain storage with the spectrum's clamps that
    the preference pages rely on (top at least 1 dB above the floor, a 48 kHz Nyquist bound). */
class FakeSpectrumSettings : public ISpectrumDisplaySettings
{
public:
    /* Public, so a test can set the starting state before building a page and check the result
       afterwards without going through the getters. */
    float minDb = -90.0f, maxDb = 3.0f, minFreq = 20.0f, maxFreq = 20000.0f;
    bool followNyquist = true;
    /* Read only by getEffectiveMaxFreq while followNyquist is set: at 48000 the effective top is
       24000 Hz. */
    float sampleRate = 48000.0f;
    juce::Colour primary { 0xff3dcc6e }, secondary { 0xffffff00 }, refPrimary { 0xff4499ff }, refSecondary { 0xffff66aa };
    int fftOrder = 13, overlap = 4, smoothing = 0;
    float decay = 0.95f, slope = 0.0f;
    int fillMode = 0, frequencyScale = 0;
    bool tooltip = true, interpolation = false, simplify = false, splitSpectrum = false, highDpi = true;
    float brightness = 1.0f;
    /* How many entries of lines are live; setCount and addLine keep it between 0 and
       ReferenceLine::maxLines. */
    int count = 0;
    std::array<ReferenceLine, ReferenceLine::maxLines> lines {};
    /* Counts every setFrequencyRange call, so a test can tell whether a page wrote the range even
       when the values did not change. */
    int frequencyRangeCalls = 0;

    /* The top is raised to at least 1 dB above the floor: setLevelRange (-60, -60.5) stores minDb
       -60 and maxDb -59. */
    void setLevelRange (float lo, float hi) override      { minDb = lo; maxDb = std::max (hi, lo + 1.0f); }
    /* Only the lower bound is clamped, to at least 1 Hz (0 becomes 1); the upper one is stored as
       given. */
    void setFrequencyRange (float lo, float hi) override  { ++frequencyRangeCalls; minFreq = std::max (lo, 1.0f); maxFreq = hi; }
    float getMinDb() const override                       { return minDb; }
    float getMaxDb() const override                       { return maxDb; }
    float getMinFreq() const override                     { return minFreq; }
    float getMaxFreq() const override                     { return maxFreq; }
    void setFollowNyquist (bool f) override               { followNyquist = f; }
    bool getFollowNyquist() const override                { return followNyquist; }
    /* With followNyquist on, maxFreq is ignored and half the sample rate is the top; with it off,
       maxFreq is used as stored. */
    float getEffectiveMaxFreq() const override            { return followNyquist ? sampleRate / 2.0f : maxFreq; }

    void setPrimaryColour (juce::Colour c) override            { primary = c; }
    void setSecondaryColour (juce::Colour c) override          { secondary = c; }
    void setReferencePrimaryColour (juce::Colour c) override   { refPrimary = c; }
    void setReferenceSecondaryColour (juce::Colour c) override { refSecondary = c; }
    juce::Colour getPrimaryColour() const override             { return primary; }
    juce::Colour getSecondaryColour() const override           { return secondary; }
    juce::Colour getReferencePrimaryColour() const override    { return refPrimary; }
    juce::Colour getReferenceSecondaryColour() const override  { return refSecondary; }

    void setFftOrder (int o) override             { fftOrder = o; }
    int getFftOrder() const override              { return fftOrder; }
    void setOverlapFactor (int f) override        { overlap = f; }
    int getOverlapFactor() const override         { return overlap; }
    void setSmoothingMode (int m) override        { smoothing = m; }
    int getSmoothingMode() const override         { return smoothing; }
    void setCurveDecay (float d) override         { decay = d; }
    float getCurveDecay() const override          { return decay; }
    void setSlopeDb (float s) override            { slope = s; }
    float getSlopeDb() const override             { return slope; }

    void setFillMode (int m) override             { fillMode = m; }
    int getFillMode() const override              { return fillMode; }
    void setHighDpi (bool on) override            { highDpi = on; }
    void setShowTooltip (bool s) override         { tooltip = s; }
    bool getShowTooltip() const override          { return tooltip; }
    void setInterpolation (bool i) override       { interpolation = i; }
    bool getInterpolation() const override        { return interpolation; }
    void setCurveSimplify (bool s) override       { simplify = s; }
    bool getCurveSimplify() const override        { return simplify; }
    /* Values outside 0 to 2 are pinned to the nearer end: 3 is stored as 2. */
    void setBrightness (float b) override         { brightness = std::clamp (b, 0.0f, 2.0f); }
    float getBrightness() const override          { return brightness; }
    void setFrequencyScale (int s) override       { frequencyScale = s; }
    int getFrequencyScale() const override        { return frequencyScale; }
    void setSplitSpectrum (bool s) override       { splitSpectrum = s; }
    bool getSplitSpectrum() const override        { return splitSpectrum; }

    int getCount() const override                 { return count; }
    /* Lowering the count does not clear the entries above it, so raising it again exposes their
       earlier values. */
    void setCount (int n) override                { count = std::clamp (n, 0, ReferenceLine::maxLines); }
    /* Returns the old count as the new line's index, then grows it: from 2 it returns 2 and count
       becomes 3; at maxLines it returns -1 and changes nothing. */
    int addLine() override                        { return count < ReferenceLine::maxLines ? count++ : -1; }
    void removeLine (int) override                {}
    /* The indexed setters ignore any index outside 0..count-1, and the getters answer there with
       zero, false, a fixed colour or an empty label. */
    void setSlope (int i, float s) override       { if (valid (i)) lines[(size_t) i].slopeDbPerOct = s; }
    float getSlope (int i) const override         { return valid (i) ? lines[(size_t) i].slopeDbPerOct : 0.0f; }
    void setEnabled (int i, bool e) override      { if (valid (i)) lines[(size_t) i].enabled = e; }
    bool isEnabled (int i) const override         { return valid (i) && lines[(size_t) i].enabled; }
    void setAnchorDb (int i, float a) override    { if (valid (i)) lines[(size_t) i].anchorDb = a; }
    float getAnchorDb (int i) const override      { return valid (i) ? lines[(size_t) i].anchorDb : 0.0f; }
    void setColour (int i, juce::Colour c) override { if (valid (i)) lines[(size_t) i].colour = c; }
    juce::Colour getColour (int i) const override { return valid (i) ? lines[(size_t) i].colour : juce::Colour (0xff808080); }
    void setLabel (int i, juce::String l) override { if (valid (i)) lines[(size_t) i].label = l; }
    juce::String getLabel (int i) const override  { return valid (i) ? lines[(size_t) i].label : juce::String(); }

private:
    /* Bounded by count, not by the array size, so the index of a stored but uncounted line is
       still refused. */
    bool valid (int i) const { return i >= 0 && i < count; }
};
