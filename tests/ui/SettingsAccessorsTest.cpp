/*
 * Tests the free functions that read and write single settings through ScopedSettings. These are
 * the spectrum group loaded into and saved from an ISpectrumDisplaySettings, the per-theme trace
 * colours, key remaps and their letter folding, the keyboard shortcuts switch, and single values
 * such as UI scale, loudness range and target, panel layout and editor size. FakeSpectrumSettings
 * logs every setter call as text in call order and keeps the value it was given. A test can
 * therefore compare the exact calls a loader made, or load a saved group back and compare it field
 * by field. Table-driven tests open a TempHome per case.
 */
#include "ui/SettingsAccessors.h"

#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/KeyCodeFolding.h"
#include "ui/ScopedSettings.h"
#include "ui/Theme.h"
#include "views/ISpectrumDisplaySettings.h"
#include "views/ReferenceLine.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using Stored = std::map<juce::String, juce::String>;
    using Calls = std::vector<std::string>;

    // Writes through an ostringstream so logged numbers match the expected strings, such as -4.5,
    // 20000 or 0.5. Ints and bools reach this overload by conversion to double, so true logs as 1.
    std::string text (double value)
    {
        std::ostringstream s;
        s << value;
        return s.str();
    }

    // A colour logs as its hex text, for example ff112233.
    std::string text (juce::Colour colour)
    {
        return colour.toString().toStdString();
    }

    /** The spectrum's settings as the loader and saver see them: setters are logged in call
        order and change the values the getters return. */
    class FakeSpectrumSettings : public ISpectrumDisplaySettings
    {
    public:
        Calls calls;

        // The getters return these until a setter changes them. The saver reads its values through
        // the getters.
        float minDb = -90.0f, maxDb = 3.0f, minFreq = 20.0f, maxFreq = 20000.0f;
        bool followNyquist = true;
        juce::Colour primary, secondary, refPrimary, refSecondary;
        int fftOrder = 13, overlap = 4, smoothing = 0;
        float decay = 0.95f, slope = 0.0f;
        int fillMode = 0, frequencyScale = 0;
        bool tooltip = true, interpolation = false, simplify = false;
        int count = 4;
        // line() uses at(), so an index of maxLines or more throws instead of writing past the
        // array.
        std::array<ReferenceLine, ReferenceLine::maxLines> lines {};

        /** The logged calls of the named setters, in call order. */
        Calls callsTo (const Calls& names) const
        {
            Calls result;

            for (const auto& call : calls)
                for (const auto& name : names)
                    if (call.rfind (name + "(", 0) == 0)
                        result.push_back (call);

            return result;
        }

        void setLevelRange (float lo, float hi) override      { log ("setLevelRange", text (lo), text (hi)); minDb = lo; maxDb = hi; }
        void setFrequencyRange (float lo, float hi) override  { log ("setFrequencyRange", text (lo), text (hi)); minFreq = lo; maxFreq = hi; }
        float getMinDb() const override                       { return minDb; }
        float getMaxDb() const override                       { return maxDb; }
        float getMinFreq() const override                     { return minFreq; }
        float getMaxFreq() const override                     { return maxFreq; }
        void setFollowNyquist (bool f) override               { log ("setFollowNyquist", text (f)); followNyquist = f; }
        bool getFollowNyquist() const override                { return followNyquist; }
        float getEffectiveMaxFreq() const override            { return followNyquist ? 24000.0f : maxFreq; }

        void setPrimaryColour (juce::Colour c) override            { log ("setPrimaryColour", text (c)); primary = c; }
        void setSecondaryColour (juce::Colour c) override          { log ("setSecondaryColour", text (c)); secondary = c; }
        void setReferencePrimaryColour (juce::Colour c) override   { log ("setReferencePrimaryColour", text (c)); refPrimary = c; }
        void setReferenceSecondaryColour (juce::Colour c) override { log ("setReferenceSecondaryColour", text (c)); refSecondary = c; }
        juce::Colour getPrimaryColour() const override             { return primary; }
        juce::Colour getSecondaryColour() const override           { return secondary; }
        juce::Colour getReferencePrimaryColour() const override    { return refPrimary; }
        juce::Colour getReferenceSecondaryColour() const override  { return refSecondary; }

        void setFftOrder (int o) override           { log ("setFftOrder", text (o)); fftOrder = o; }
        int getFftOrder() const override            { return fftOrder; }
        void setOverlapFactor (int f) override      { log ("setOverlapFactor", text (f)); overlap = f; }
        int getOverlapFactor() const override       { return overlap; }
        void setSmoothingMode (int m) override      { log ("setSmoothingMode", text (m)); smoothing = m; }
        int getSmoothingMode() const override       { return smoothing; }
        void setCurveDecay (float d) override       { log ("setCurveDecay", text (d)); decay = d; }
        float getCurveDecay() const override        { return decay; }
        void setSlopeDb (float s) override          { log ("setSlopeDb", text (s)); slope = s; }
        float getSlopeDb() const override           { return slope; }

        int getCount() const override                       { return count; }
        void setCount (int n) override                      { log ("setCount", text (n)); count = n; }
        // addLine and removeLine log nothing, and no expected call list contains them.
        int addLine() override                              { return -1; }
        void removeLine (int) override                      {}
        void setSlope (int i, float s) override             { log ("setSlope", text (i), text (s)); line (i).slopeDbPerOct = s; }
        float getSlope (int i) const override               { return line (i).slopeDbPerOct; }
        void setEnabled (int i, bool e) override            { log ("setEnabled", text (i), text (e)); line (i).enabled = e; }
        bool isEnabled (int i) const override               { return line (i).enabled; }
        void setAnchorDb (int i, float db) override         { log ("setAnchorDb", text (i), text (db)); line (i).anchorDb = db; }
        float getAnchorDb (int i) const override            { return line (i).anchorDb; }
        void setColour (int i, juce::Colour c) override     { log ("setColour", text (i), text (c)); line (i).colour = c; }
        juce::Colour getColour (int i) const override       { return line (i).colour; }
        void setLabel (int i, juce::String l) override      { log ("setLabel", text (i), l.toStdString()); line (i).label = l; }
        juce::String getLabel (int i) const override        { return line (i).label; }

        void setFillMode (int m) override           { log ("setFillMode", text (m)); fillMode = m; }
        int getFillMode() const override            { return fillMode; }
        // setHighDpi, setBrightness and setSplitSpectrum are logged but keep no value, and their
        // getters return fixed values.
        void setHighDpi (bool h) override           { log ("setHighDpi", text (h)); }
        void setShowTooltip (bool s) override       { log ("setShowTooltip", text (s)); tooltip = s; }
        bool getShowTooltip() const override        { return tooltip; }
        void setInterpolation (bool i) override     { log ("setInterpolation", text (i)); interpolation = i; }
        bool getInterpolation() const override      { return interpolation; }
        void setCurveSimplify (bool s) override     { log ("setCurveSimplify", text (s)); simplify = s; }
        bool getCurveSimplify() const override      { return simplify; }
        void setBrightness (float b) override       { log ("setBrightness", text (b)); }
        float getBrightness() const override        { return 1.0f; }
        void setFrequencyScale (int s) override     { log ("setFrequencyScale", text (s)); frequencyScale = s; }
        int getFrequencyScale() const override      { return frequencyScale; }
        void setSplitSpectrum (bool s) override     { log ("setSplitSpectrum", text (s)); }
        bool getSplitSpectrum() const override      { return false; }

    private:
        template <typename... Args>
        void log (const char* name, const Args&... args)
        {
            std::string call = std::string (name) + "(";
            std::string separator;
            ((call += separator + args, separator = ","), ...);
            calls.push_back (call + ")");
        }

        ReferenceLine& line (int i)             { return lines.at (static_cast<size_t> (i)); }
        const ReferenceLine& line (int i) const { return lines.at (static_cast<size_t> (i)); }
    };

    class SettingsAccessorsTest : public ::testing::Test
    {
    protected:
        // Writes everything through one access and saves, so the file holds the values before a
        // loader opens its own access. ASSERT_TRUE here returns only from this helper.
        static void store (const Stored& values)
        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);

            for (const auto& [key, value] : values)
                settings->setValue (key, value);

            settings->saveIfNeeded();
        }

        // Reads every key back as text, so tests compare exactly what was stored. It gives an
        // empty map when the access does not open.
        static Stored storedValues()
        {
            ScopedSettings settings;
            Stored result;

            if (settings)
            {
                const auto& all = settings->getAllProperties();

                for (int i = 0; i < all.size(); ++i)
                    result[all.getAllKeys()[i]] = all.getAllValues()[i];
            }

            return result;
        }

        static juce::File settingsFile() { return ScopedSettings::getSettingsFile(); }

        // Stores the values, loads them into a new fake, and returns only the named setters'
        // calls. Each case can then check one group without the rest of the loader's calls.
        static Calls loadedCalls (const Stored& values, const Calls& names)
        {
            store (values);
            FakeSpectrumSettings spectrum;
            loadSpectrumDefaults (spectrum);
            return spectrum.callsTo (names);
        }

        tessaron::test::TempHome home;
        uitest::ThemeGuard themeGuard;
    };

    const Calls legacySlopeCalls { "setSlope(0,0)", "setSlope(1,-3)", "setSlope(2,-4.5)", "setSlope(3,-6)" };
}

//==============================================================================
TEST_F (SettingsAccessorsTest, EmptyOrMissingFileOnlyFollowsNyquistAndAppliesLegacySlopes)
{
    // With no stored keys, the loader calls setFollowNyquist(1) and the legacy slopes and nothing
    // else.
    Calls expected { "setFollowNyquist(1)" };
    expected.insert (expected.end(), legacySlopeCalls.begin(), legacySlopeCalls.end());

    {
        FakeSpectrumSettings spectrum;
        loadSpectrumDefaults (spectrum);
        EXPECT_EQ (spectrum.calls, expected);
        EXPECT_FALSE (settingsFile().exists()) << "loading must not create the file";
    }

    // An empty PROPERTIES file and a file that is not XML load exactly like a missing one.
    for (const char* contents : { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n", "not xml at all" })
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (contents));

        FakeSpectrumSettings spectrum;
        loadSpectrumDefaults (spectrum);
        EXPECT_EQ (spectrum.calls, expected) << contents;
    }
}

TEST_F (SettingsAccessorsTest, SpectrumKeysFollowTheirLoadingRules)
{
    // setters narrows the comparison, so each row checks only the calls it concerns.
    struct Case
    {
        const char* what;
        Stored stored;
        Calls setters;
        Calls expected;
    };

    // The level range needs minDb: maxDb alone changes nothing, and a missing or non-finite maxDb
    // takes 3. Each end is clamped to its control first: minDb to -120…-12 and maxDb to -24…12, so
    // -500 and 40 become -120 and 12. A pair that is then crossed or less than 1 dB apart is
    // skipped, so -20 and -19 load but -20 and -20.5 do not.
    const Case cases[] = {
        { "minDb alone takes maxDb's default", { { "minDb", "-120" } }, { "setLevelRange" }, { "setLevelRange(-120,3)" } },
        { "maxDb alone is ignored", { { "maxDb", "-10" } }, { "setLevelRange" }, {} },
        { "level pair", { { "minDb", "-100" }, { "maxDb", "0" } }, { "setLevelRange" }, { "setLevelRange(-100,0)" } },
        { "minFreq alone", { { "minFreq", "30" } }, { "setFrequencyRange" }, { "setFrequencyRange(30,20000)" } },
        { "maxFreq alone is ignored", { { "maxFreq", "1000" } }, { "setFrequencyRange" }, {} },
        { "followNyquist off", { { "followNyquist", "0" } }, { "setFollowNyquist" }, { "setFollowNyquist(0)" } },

        { "solidFill on", { { "solidFill", "1" } }, { "setFillMode" }, { "setFillMode(2)" } },
        { "solidFill off", { { "solidFill", "0" } }, { "setFillMode" }, { "setFillMode(0)" } },
        { "fillMode wins over solidFill", { { "fillMode", "1" }, { "solidFill", "1" } }, { "setFillMode" }, { "setFillMode(1)" } },

        { "frequencyScale 2 is logarithmic", { { "frequencyScale", "2" } }, { "setFrequencyScale" }, { "setFrequencyScale(0)" } },
        { "frequencyScale 1 is linear", { { "frequencyScale", "1" } }, { "setFrequencyScale" }, { "setFrequencyScale(1)" } },

        { "display flags", { { "showTooltip", "0" }, { "interpolation", "1" }, { "curveSimplify", "1" } },
          { "setShowTooltip", "setInterpolation", "setCurveSimplify" },
          { "setShowTooltip(0)", "setInterpolation(1)", "setCurveSimplify(1)" } },

        { "analysis values in order",
          { { "smoothingMode", "2" }, { "fftOrder", "14" }, { "overlapFactor", "128" }, { "curveDecay", "0.5" }, { "slopeDb", "4.5" } },
          { "setSmoothingMode", "setFftOrder", "setOverlapFactor", "setCurveDecay", "setSlopeDb" },
          { "setSmoothingMode(2)", "setFftOrder(14)", "setOverlapFactor(128)", "setCurveDecay(0.5)", "setSlopeDb(4.5)" } },

        // Hand-edited values that the program never writes.
        { "fftOrder 30 is limited", { { "fftOrder", "30" } }, { "setFftOrder" }, { "setFftOrder(16)" } },
        { "fftOrder -5 is limited", { { "fftOrder", "-5" } }, { "setFftOrder" }, { "setFftOrder(8)" } },
        { "smoothingMode 9 is skipped", { { "smoothingMode", "9" } }, { "setSmoothingMode" }, {} },
        { "smoothingMode -1 is skipped", { { "smoothingMode", "-1" } }, { "setSmoothingMode" }, {} },
        { "fillMode 7 is skipped", { { "fillMode", "7" } }, { "setFillMode" }, {} },
        { "fillMode 7 falls back to solidFill", { { "fillMode", "7" }, { "solidFill", "1" } }, { "setFillMode" }, { "setFillMode(2)" } },
        { "nan minDb is absent", { { "minDb", "nan" }, { "maxDb", "0" } }, { "setLevelRange" }, {} },
        { "inf maxDb takes the default", { { "minDb", "-80" }, { "maxDb", "inf" } }, { "setLevelRange" }, { "setLevelRange(-80,3)" } },
        { "-inf minFreq is absent", { { "minFreq", "-inf" } }, { "setFrequencyRange" }, {} },
        { "non-finite analysis values", { { "curveDecay", "inf" }, { "slopeDb", "nan" } }, { "setCurveDecay", "setSlopeDb" }, {} },
        { "too large for a float", { { "curveDecay", "1e300" } }, { "setCurveDecay" }, {} },

        // Each end is limited to what its control offers; a pair that still crosses is ignored.
        { "maxDb below minDb", { { "minDb", "-90" }, { "maxDb", "-200" } }, { "setLevelRange" }, { "setLevelRange(-90,-24)" } },
        { "level ends beyond their controls", { { "minDb", "-500" }, { "maxDb", "40" } }, { "setLevelRange" }, { "setLevelRange(-120,12)" } },
        { "minDb above its control", { { "minDb", "50" } }, { "setLevelRange" }, { "setLevelRange(-12,3)" } },
        { "level pair crossed within the controls", { { "minDb", "-12" }, { "maxDb", "-24" } }, { "setLevelRange" }, {} },
        { "level pair less than 1 dB apart", { { "minDb", "-20" }, { "maxDb", "-20.5" } }, { "setLevelRange" }, {} },
        { "the narrowest level span the view keeps", { { "minDb", "-20" }, { "maxDb", "-19" } }, { "setLevelRange" }, { "setLevelRange(-20,-19)" } },
        { "maxFreq below minFreq", { { "minFreq", "30" }, { "maxFreq", "10" } }, { "setFrequencyRange" }, { "setFrequencyRange(30,5000)" } },
        { "frequency ends beyond their controls", { { "minFreq", "1e6" }, { "maxFreq", "1e7" } }, { "setFrequencyRange" }, { "setFrequencyRange(200,96000)" } },
        { "minFreq 0", { { "minFreq", "0" } }, { "setFrequencyRange" }, { "setFrequencyRange(1,20000)" } },
    };

    // Frequency ends clamp in the same way, minFreq to 1…200 and maxFreq to 5000…96000. fftOrder
    // clamps to 8…16, while a smoothingMode or fillMode out of range is skipped. fillMode falls
    // back to solidFill, where 1 maps to mode 2. A stored frequencyScale of 2 loads as 0.
    for (const auto& c : cases)
    {
        // Each row gets its own TempHome, so it starts without the keys stored by earlier rows.
        tessaron::test::TempHome fresh;
        EXPECT_EQ (loadedCalls (c.stored, c.setters), c.expected) << c.what;
    }
}

TEST_F (SettingsAccessorsTest, GuideLineCountAndLegacySlopes)
{
    struct Case
    {
        const char* what;
        Stored stored;
        Calls expected;
    };

    const Case cases[] = {
        { "negative count gives none", { { "refLineCount", "-3" }, { "refLine0Slope", "-2" } }, { "setCount(0)" } },
        { "count above six gives six", { { "refLineCount", "9" } }, { "setCount(6)" } },
        { "old file without a count",
          { { "refLine0Enabled", "1" }, { "refLine2Slope", "-2" } },
          { "setCount(4)", "setSlope(0,0)", "setEnabled(0,1)", "setSlope(1,-3)", "setSlope(2,-2)", "setSlope(3,-6)" } },
        { "stored count has no legacy slopes; keys beyond it are ignored",
          { { "refLineCount", "2" }, { "refLine0Slope", "-1.5" }, { "refLine0Enabled", "1" }, { "refLine0AnchorDb", "-20" },
            { "refLine0Colour", juce::String (static_cast<int> (0xff112233u)) }, { "refLine0Label", "Kick" },
            { "refLine1Slope", "nan" }, { "refLine1AnchorDb", "inf" }, { "refLine2Enabled", "1" } },
          { "setCount(2)", "setSlope(0,-1.5)", "setEnabled(0,1)", "setAnchorDb(0,-20)", "setColour(0,ff112233)", "setLabel(0,Kick)" } },
    };

    for (const auto& c : cases)
    {
        tessaron::test::TempHome fresh;
        EXPECT_EQ (loadedCalls (c.stored, { "setCount", "setSlope", "setEnabled", "setAnchorDb", "setColour", "setLabel" }),
                   c.expected) << c.what;
    }
}

TEST_F (SettingsAccessorsTest, SavingWritesTheGroupAndDropsLinesBeyondTheCount)
{
    setTheme (2);

    FakeSpectrumSettings spectrum;
    spectrum.count = ReferenceLine::maxLines;
    spectrum.primary = juce::Colour (0xff123456);
    saveSpectrumDefaults (spectrum);

    auto stored = storedValues();
    EXPECT_EQ (stored["refLineCount"], "6");
    EXPECT_EQ (stored.count ("refLine5Label"), 1u);
    // Trace colour keys carry the theme number, here _2.
    EXPECT_EQ (stored["midColour_2"], juce::String (static_cast<int> (0xff123456u)));

    spectrum.count = 3;
    // Aggregate order: slope, anchor dB, colour, label, enabled.
    spectrum.lines[1] = { -4.5f, -12.0f, juce::Colour (0x80ff0000), "Pink", true };
    spectrum.primary = juce::Colour (0xff45b97c); // Balanced's own primary
    spectrum.secondary = juce::Colour (0xff000000);
    spectrum.minDb = -120.0f;
    spectrum.maxFreq = 16000.0f;
    spectrum.followNyquist = false;
    spectrum.fftOrder = 15;
    spectrum.fillMode = 2;
    spectrum.frequencyScale = 1;
    saveSpectrumDefaults (spectrum);

    stored = storedValues();
    EXPECT_EQ (stored["refLineCount"], "3");

    for (int i = 3; i < ReferenceLine::maxLines; ++i)
        for (const char* field : { "Enabled", "Slope", "AnchorDb", "Colour", "Label" })
            EXPECT_EQ (stored.count ("refLine" + juce::String (i) + field), 0u) << i << field;

    EXPECT_EQ (stored["refLine1Enabled"], "1");
    EXPECT_EQ (stored["refLine1Slope"].getDoubleValue(), -4.5);
    EXPECT_EQ (stored["refLine1AnchorDb"].getDoubleValue(), -12.0);
    EXPECT_EQ (stored["refLine1Colour"], juce::String (static_cast<int> (0x80ff0000u)));
    EXPECT_EQ (stored["refLine1Label"], "Pink");

    EXPECT_EQ (stored.count ("midColour_2"), 0u) << "the theme's default colour leaves no key";
    // 0xff000000 cast to a signed int is -16777216.
    EXPECT_EQ (stored["sideColour_2"], "-16777216");
    EXPECT_EQ (stored["minDb"].getDoubleValue(), -120.0);
    EXPECT_EQ (stored["maxFreq"].getDoubleValue(), 16000.0);
    EXPECT_EQ (stored["followNyquist"], "0");
    EXPECT_EQ (stored["fftOrder"], "15");
    EXPECT_EQ (stored["fillMode"], "2");
    EXPECT_EQ (stored["frequencyScale"], "1");
    EXPECT_EQ (stored["showTooltip"], "1");
    // fillMode is saved directly. solidFill is only read as a fallback and is never written.
    EXPECT_EQ (stored.count ("solidFill"), 0u);
}

TEST_F (SettingsAccessorsTest, SavedGroupLoadsBackUnchanged)
{
    setTheme (0);

    FakeSpectrumSettings saved;
    saved.minDb = -110.0f;     saved.maxDb = -6.0f;
    saved.minFreq = 40.0f;     saved.maxFreq = 12000.0f;    saved.followNyquist = false;
    saved.primary = juce::Colour (0xff010203);      saved.secondary = juce::Colour (0x80040506);
    saved.refPrimary = juce::Colour (0xff4499ff);   saved.refSecondary = juce::Colour (0xfffefdfc);
    saved.smoothing = 3;       saved.fftOrder = 16;    saved.overlap = 32;
    saved.decay = 0.8f;        saved.slope = -4.5f;
    saved.fillMode = 1;        saved.tooltip = false;  saved.interpolation = true;
    saved.simplify = true;     saved.frequencyScale = 1;
    saved.count = 5;

    for (int i = 0; i < saved.count; ++i)
        saved.lines[static_cast<size_t> (i)] = { -1.5f * static_cast<float> (i), -10.0f - static_cast<float> (i),
                                                 juce::Colour (0xff102030u + static_cast<juce::uint32> (i)),
                                                 "Line " + juce::String (i), i % 2 == 0 };

    saveSpectrumDefaults (saved);

    FakeSpectrumSettings loaded;
    loaded.refPrimary = juce::Colour (0xff4499ff); // what the theme application would have set
    loadSpectrumDefaults (loaded);

    EXPECT_EQ (loaded.minDb, saved.minDb);       EXPECT_EQ (loaded.maxDb, saved.maxDb);
    EXPECT_EQ (loaded.minFreq, saved.minFreq);   EXPECT_EQ (loaded.maxFreq, saved.maxFreq);
    EXPECT_EQ (loaded.followNyquist, saved.followNyquist);
    EXPECT_EQ (loaded.primary, saved.primary);           EXPECT_EQ (loaded.secondary, saved.secondary);
    EXPECT_EQ (loaded.refPrimary, saved.refPrimary);     EXPECT_EQ (loaded.refSecondary, saved.refSecondary);
    // refPrimary equals theme 0's default refMid, so the save left no key and the loader made no
    // call. The field matches only because it was preset.
    EXPECT_EQ (loaded.callsTo ({ "setReferencePrimaryColour" }), Calls {}) << "Dark's default was not stored";
    EXPECT_EQ (loaded.smoothing, saved.smoothing);       EXPECT_EQ (loaded.fftOrder, saved.fftOrder);
    EXPECT_EQ (loaded.overlap, saved.overlap);
    EXPECT_EQ (loaded.decay, saved.decay);               EXPECT_EQ (loaded.slope, saved.slope);
    EXPECT_EQ (loaded.fillMode, saved.fillMode);         EXPECT_EQ (loaded.tooltip, saved.tooltip);
    EXPECT_EQ (loaded.interpolation, saved.interpolation);
    EXPECT_EQ (loaded.simplify, saved.simplify);         EXPECT_EQ (loaded.frequencyScale, saved.frequencyScale);
    EXPECT_EQ (loaded.count, saved.count);

    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (loaded.lines[i].slopeDbPerOct, saved.lines[i].slopeDbPerOct) << i;
        EXPECT_EQ (loaded.lines[i].anchorDb, saved.lines[i].anchorDb) << i;
        EXPECT_EQ (loaded.lines[i].colour, saved.lines[i].colour) << i;
        EXPECT_EQ (loaded.lines[i].label, saved.lines[i].label) << i;
        EXPECT_EQ (loaded.lines[i].enabled, saved.lines[i].enabled) << i;
    }
}

TEST_F (SettingsAccessorsTest, EachThemesDefaultTraceColoursLeaveNoKeys)
{
    struct Column { int theme; juce::uint32 mid, side, refMid, refSide; };
    const Column columns[] = { { 0, 0xff3dcc6e, 0xffffff00, 0xff4499ff, 0xffff66aa },
                               { 1, 0xff165b33, 0xff885810, 0xff236f9e, 0xffa53c80 },
                               { 2, 0xff45b97c, 0xffcf9a3d, 0xff5ea9f2, 0xffe075ac } };

    for (const auto& column : columns)
    {
        setTheme (column.theme);
        // The four colour keys are first stored with the value 1, so the save has keys to remove
        // when the colours equal this theme's defaults.
        store ({ { themeColourKey ("midColour", column.theme), "1" }, { themeColourKey ("sideColour", column.theme), "1" },
                 { themeColourKey ("refMidColour", column.theme), "1" }, { themeColourKey ("refSideColour", column.theme), "1" } });

        FakeSpectrumSettings spectrum;
        spectrum.primary = juce::Colour (column.mid);
        spectrum.secondary = juce::Colour (column.side);
        spectrum.refPrimary = juce::Colour (column.refMid);
        spectrum.refSecondary = juce::Colour (column.refSide);
        saveSpectrumDefaults (spectrum);

        const auto stored = storedValues();

        for (const char* stem : { "midColour", "sideColour", "refMidColour", "refSideColour" })
            EXPECT_EQ (stored.count (themeColourKey (stem, column.theme)), 0u) << stem << " theme " << column.theme;
    }
}

TEST_F (SettingsAccessorsTest, ColoursAreReadForTheCurrentThemeOnly)
{
    // The key is the stem, an underscore and the theme number.
    EXPECT_EQ (themeColourKey ("refSideColour", 1), "refSideColour_1");

    store ({ { "midColour_0", juce::String (static_cast<int> (0xff0000aau)) },
             { "midColour_1", juce::String (static_cast<int> (0xff0000bbu)) },
             { "refSideColour_0", juce::String (static_cast<int> (0xff0000ccu)) } });

    // Loads only the colour group through an explicit access. *settings.get() relies on the access
    // having opened.
    const auto coloursLoaded = []
    {
        FakeSpectrumSettings spectrum;
        ScopedSettings settings;
        loadThemeColours (*settings.get(), spectrum);
        return spectrum.calls;
    };

    setTheme (0);
    // Theme 0 reads midColour_0 and refSideColour_0, theme 1 reads only midColour_1, and theme 2
    // has no keys and therefore makes no calls.
    EXPECT_EQ (coloursLoaded(), (Calls { "setPrimaryColour(ff0000aa)", "setReferenceSecondaryColour(ff0000cc)" }));

    setTheme (1);
    EXPECT_EQ (coloursLoaded(), (Calls { "setPrimaryColour(ff0000bb)" }));

    setTheme (2);
    EXPECT_EQ (coloursLoaded(), Calls {});

    FakeSpectrumSettings spectrum;
    setTheme (1);
    // The full loader reads the colours the same way, for the current theme.
    loadSpectrumDefaults (spectrum);
    EXPECT_EQ (spectrum.callsTo ({ "setPrimaryColour", "setSecondaryColour", "setReferencePrimaryColour", "setReferenceSecondaryColour" }),
               (Calls { "setPrimaryColour(ff0000bb)" }));
}

TEST_F (SettingsAccessorsTest, KeyRemapsReplaceStoredSlotsAndFoldLetters)
{
    // Slots 4 to 9, 18 and 19 have stored codes. Every other slot keeps its 200 + slot.
    store ({ { "keyRemap_4", "113" }, { "keyRemap_5", "49" }, { "keyRemap_6", "97" }, { "keyRemap_7", "122" },
             { "keyRemap_8", "123" }, { "keyRemap_9", "96" }, { "keyRemap_18", "65" }, { "keyRemap_19", "1" } });

    std::array<int, numKeyRemapSlots> codes {};
    for (int slot = 0; slot < numKeyRemapSlots; ++slot)
        codes[static_cast<size_t> (slot)] = 200 + slot;

    auto expected = codes;
    expected[4] = 81;  // "q" becomes "Q"
    // Letters fold to upper case: 97 becomes 65 and 122 becomes 90, like 113. 49, 123, 96 and 65
    // are kept as stored. Slot 19's stored 1 is not taken, so it keeps 219.
    expected[5] = 49;
    expected[6] = 65;
    expected[7] = 90;
    expected[8] = 123;
    expected[9] = 96;
    expected[18] = 65;

    auto loaded = codes;
    loadKeyRemaps (loaded);
    EXPECT_EQ (loaded, expected);

    // The same loader also takes a plain int array of numKeyRemapSlots.
    int plain[numKeyRemapSlots];
    std::copy (codes.begin(), codes.end(), plain);
    loadKeyRemaps (plain);
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), plain));
}

TEST_F (SettingsAccessorsTest, KeyCodeFoldingTurnsOnlyLettersUpperCase)
{
    // Only a to z change. The characters on either side of both letter ranges, digits, control
    // codes and special key codes all pass through unchanged.
    const std::pair<int, int> cases[] = { { 'a', 'A' }, { 'z', 'Z' }, { 'A', 'A' }, { 'Q', 'Q' }, { '1', '1' }, { '!', '!' },
                                          { '`', '`' }, { '{', '{' }, { '@', '@' }, { '[', '[' }, { 9, 9 }, { 0, 0 },
                                          { juce::KeyPress::leftKey, juce::KeyPress::leftKey } };

    for (const auto& [code, folded] : cases)
        EXPECT_EQ (foldKeyCode (code), folded) << code;
}

TEST_F (SettingsAccessorsTest, ShortcutsSwitchIsReadWhenAnEditorOpensAndReplacedByItsWriter)
{
    store ({ { "keyboardShortcutsEnabled", "1" } });
    // Reading the file also refreshes the copy that keyboardShortcutsEnabled returns.
    EXPECT_TRUE (loadKeyboardShortcutsEnabled());  // an editor opens
    EXPECT_TRUE (keyboardShortcutsEnabled());

    // Edited behind the program's back: the key path keeps its copy until the next editor.
    store ({ { "keyboardShortcutsEnabled", "0" } });
    EXPECT_TRUE (keyboardShortcutsEnabled());
    EXPECT_FALSE (loadKeyboardShortcutsEnabled());
    EXPECT_FALSE (keyboardShortcutsEnabled());

    // The writer takes effect at the next key and reaches the file at once.
    saveKeyboardShortcutsEnabled (true);
    EXPECT_TRUE (keyboardShortcutsEnabled());
    EXPECT_EQ (storedValues().at ("keyboardShortcutsEnabled"), "1");
    saveKeyboardShortcutsEnabled (false);
    EXPECT_FALSE (keyboardShortcutsEnabled());
    EXPECT_EQ (storedValues().at ("keyboardShortcutsEnabled"), "0");

    // The key path never opens the file: a store that cannot be opened changes nothing.
    home.configHome().deleteRecursively();
    ASSERT_TRUE (settingsFile().createDirectory());
    // The copy is false from the last save and stays false while the store cannot be opened.
    EXPECT_FALSE (keyboardShortcutsEnabled());

    // Even when the file cannot be written, the switch follows the user's choice.
    saveKeyboardShortcutsEnabled (true);
    EXPECT_TRUE (keyboardShortcutsEnabled());
}

TEST_F (SettingsAccessorsTest, GoniometerModeIsZeroOrOne)
{
    // Only 0 and 1 are kept. Absent, out-of-range and non-numeric values read as 0.
    const std::pair<const char*, int> cases[] = { { nullptr, 0 }, { "0", 0 }, { "1", 1 }, { "5", 0 }, { "-1", 0 }, { "abc", 0 } };

    for (const auto& [value, expected] : cases)
    {
        tessaron::test::TempHome fresh;
        if (value != nullptr)
            store ({ { "goniometerMode", value } });

        EXPECT_EQ (loadGoniometerMode(), expected) << (value != nullptr ? value : "absent");
    }
}

TEST_F (SettingsAccessorsTest, LoudnessScaleNeedsAValidPair)
{
    struct Case { Stored stored; float min, max; };
    // The defaults -15 and 2 stay unless both ends are stored and finite and min is below max
    // after clamping. min clamps to -60…6 and max to -54…12, so -100 and -90 become -60 and -54.
    // 20 and -100 become 6 and -54, which cross, so the defaults stay. 1e300 does not fit a float
    // and is refused rather than clamped.
    const Case cases[] = {
        { {}, -15.0f, 2.0f },
        { { { "lufsScaleMin", "-30" }, { "lufsScaleMax", "-20" } }, -30.0f, -20.0f },
        { { { "lufsScaleMin", "-20" }, { "lufsScaleMax", "-30" } }, -15.0f, 2.0f },
        { { { "lufsScaleMin", "-20" }, { "lufsScaleMax", "-20" } }, -15.0f, 2.0f },
        { { { "lufsScaleMin", "-20" } }, -15.0f, 2.0f },
        { { { "lufsScaleMax", "5" } }, -15.0f, 2.0f },
        { { { "lufsScaleMin", "nan" }, { "lufsScaleMax", "5" } }, -15.0f, 2.0f },
        { { { "lufsScaleMin", "-20" }, { "lufsScaleMax", "1e300" } }, -15.0f, 2.0f },
        { { { "lufsScaleMin", "abc" }, { "lufsScaleMax", "abc" } }, -15.0f, 2.0f },
        { { { "lufsScaleMin", "-100" }, { "lufsScaleMax", "-90" } }, -60.0f, -54.0f },
        { { { "lufsScaleMin", "10" }, { "lufsScaleMax", "20" } }, 6.0f, 12.0f },
        { { { "lufsScaleMin", "20" }, { "lufsScaleMax", "-100" } }, -15.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        tessaron::test::TempHome fresh;
        store (c.stored);

        // The loader writes to these only when the pair is valid, so otherwise the caller's values
        // remain.
        float min = -15.0f, max = 2.0f;
        loadLufsScaleRange (min, max);
        EXPECT_EQ (min, c.min);
        EXPECT_EQ (max, c.max);
    }
}

TEST_F (SettingsAccessorsTest, LoudnessTargetNeedsAFiniteValueAndRoundTrips)
{
    // An absent or infinite target leaves the caller's -7. saveLufsTarget writes at once, and the
    // value loads back exactly.
    float target = -7.0f;
    loadLufsTarget (target);
    EXPECT_EQ (target, -7.0f);

    store ({ { "lufsTarget", "inf" } });
    loadLufsTarget (target);
    EXPECT_EQ (target, -7.0f);

    saveLufsTarget (-9.5f);
    EXPECT_EQ (storedValues()["lufsTarget"].getDoubleValue(), -9.5);
    loadLufsTarget (target);
    EXPECT_EQ (target, -9.5f);
}

TEST_F (SettingsAccessorsTest, UiScaleIsClampedOrFallsBack)
{
    // Values above 2 clamp to 2, and positive ones below 0.5 clamp to 0.5. Zero, negative,
    // non-numeric and non-finite values give the fallback passed in.
    const std::pair<const char*, float> cases[] = { { nullptr, 1.25f }, { "3", 2.0f }, { "0.2", 0.5f }, { "0", 1.25f },
                                                   { "abc", 1.25f }, { "-1", 1.25f }, { "nan", 1.25f }, { "inf", 1.25f },
                                                   { "1.5", 1.5f } };

    for (const auto& [value, expected] : cases)
    {
        tessaron::test::TempHome fresh;
        if (value != nullptr)
            store ({ { "uiScale", value } });

        EXPECT_EQ (loadUiScale (1.25f), expected) << (value != nullptr ? value : "absent");
    }
}

TEST_F (SettingsAccessorsTest, SingleFlagsReadTheirKeyWithTheirDefault)
{
    struct Flag { const char* key; std::function<bool()> load; bool fallback; };
    // Each flag's default applies when its key is absent. Storing the opposite as 0 or 1 must flip
    // it.
    const Flag flags[] = {
        { "lufsVisible", loadLufsVisible, false },
        { "lufsResetOnPlay", loadLufsResetOnPlay, false },
        { "splitView", loadSplitView, false },
        { "scopeDbCursor", loadScopeDbCursor, true },
        { "bandHints", loadBandHints, true },
        { "pianoKeyboard", loadPianoKeyboard, false },
        { "keyboardShortcutsEnabled", loadKeyboardShortcutsEnabled, true },
        { "highDpiSpectrum", loadHighDpiSpectrum, true },
        { "analyticsConsent", loadAnalyticsConsent, false },
    };

    for (const auto& flag : flags)
    {
        tessaron::test::TempHome fresh;
        EXPECT_EQ (flag.load(), flag.fallback) << flag.key;

        store ({ { flag.key, flag.fallback ? "0" : "1" } });
        EXPECT_EQ (flag.load(), ! flag.fallback) << flag.key;
    }
}

TEST_F (SettingsAccessorsTest, SplitSaversWriteAtOnce)
{
    // Each saver writes at once, and the file holds both keys with no later save.
    saveSplitView (true);
    saveSplitSpectrum (true);
    EXPECT_TRUE (loadSplitView());

    auto stored = storedValues();
    EXPECT_EQ (stored["splitView"], "1");
    EXPECT_EQ (stored["splitSpectrum"], "1");

    saveSplitView (false);
    EXPECT_FALSE (loadSplitView());
}

TEST_F (SettingsAccessorsTest, PanelLayoutAndEditorSize)
{
    int width = 0;
    bool visible = true;
    // With no keys stored, the width takes the passed 180 and visible becomes false.
    loadMeteringPanelLayout (width, visible, 180);
    EXPECT_EQ (width, 180);
    EXPECT_FALSE (visible);

    // The pair form defaults to 1100×600, while the reference form leaves w and h as they were.
    EXPECT_EQ (loadEditorSize(), std::make_pair (1100, 600));
    int w = 1300, h = 700;
    loadEditorSize (w, h);
    EXPECT_EQ (w, 1300);
    EXPECT_EQ (h, 700);

    // Stored sizes are not limited, so 5000×10 comes back unchanged.
    store ({ { "meteringPanelW", "400" }, { "meteringVisible", "1" }, { "editorWidth", "5000" }, { "editorHeight", "10" } });

    loadMeteringPanelLayout (width, visible, 180);
    EXPECT_EQ (width, 400);
    EXPECT_TRUE (visible);

    width = 200;
    // Called without a default, a stored width still replaces the caller's 200.
    loadMeteringPanelLayout (width, visible);
    EXPECT_EQ (width, 400);

    EXPECT_EQ (loadEditorSize(), std::make_pair (5000, 10));
}

TEST_F (SettingsAccessorsTest, UnopenableFileGivesDefaultsAndWritesNothing)
{
    // A folder where the file should be: the store cannot open it.
    ASSERT_TRUE (settingsFile().createDirectory());

    FakeSpectrumSettings spectrum;
    loadSpectrumDefaults (spectrum);
    saveSpectrumDefaults (spectrum);
    // When the store cannot open, neither the loader nor the saver calls a setter, not even
    // setFollowNyquist or the legacy slopes.
    EXPECT_EQ (spectrum.calls, Calls {});

    // Every loader returns its default.
    EXPECT_TRUE (loadBandHints());
    EXPECT_TRUE (loadKeyboardShortcutsEnabled());
    EXPECT_TRUE (loadScopeDbCursor());
    EXPECT_FALSE (loadAnalyticsConsent());
    EXPECT_EQ (loadUiScale (1.1f), 1.1f);
    EXPECT_EQ (loadEditorSize(), std::make_pair (1100, 600));

    int width = 0;
    bool visible = true;
    loadMeteringPanelLayout (width, visible, 180);
    EXPECT_EQ (width, 180);
    EXPECT_FALSE (visible);

    // The savers fail without creating anything, so the directory stays empty.
    saveSplitView (true);
    saveLufsTarget (-3.0f);
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_EQ (settingsFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
