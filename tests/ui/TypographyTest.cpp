/*
 * Checks the embedded binary resources and the Typography font choices. Each resource name's
 * string hash is pinned, and lookup by name must return bytes identical to the file of the same
 * name in the resources directory. Unknown, empty and null names must give null with size 0. The
 * logo's SVG geometry is checked bar by bar, then the three embedded weights, the rule for picking
 * a weight, the monospaced family fallback, and the way text scale applies to each font helper.
 */
#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"

#include "ui/Theme.h"
#include "ui/Typography.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
    // Folds each byte in as h = 31 × h + c, with unsigned arithmetic that wraps modulo 2³². Each
    // char goes through signed char first, so a byte above 127 adds a negative value. For example,
    // "a" gives 97, "ab" gives 31 × 97 + 98 = 3105, and an empty name gives 0.
    juce::uint32 resourceHash (const char* name)
    {
        juce::uint32 h = 0;

        for (auto* p = name; *p != 0; ++p)
            h = 31u * h + (juce::uint32) (juce::int32) (signed char) *p;

        return h;
    }

    // Resource files live in a "resources" folder beside the test source directory, that is, under
    // its parent.
    juce::File resourceFile (const char* name)
    {
        return tessaron::test::testSourceDir().getParentDirectory().getChildFile ("resources").getChildFile (name);
    }
}

// Each name must keep the exact hash listed. A renamed resource fails here before lookup is
// tested.
TEST (EmbeddedResources, NamesHashAsDocumented)
{
    EXPECT_EQ (resourceHash ("JetBrainsMonoRegular_ttf"), 0xfc4b58eau);
    EXPECT_EQ (resourceHash ("JetBrainsMonoBold_ttf"), 0xed9ff465u);
    EXPECT_EQ (resourceHash ("JetBrainsMonoLight_ttf"), 0x21367f24u);
    EXPECT_EQ (resourceHash ("logoicon_svg"), 0x355d3049u);
    EXPECT_EQ (resourceHash ("README_md"), 0x64791dc8u);
}

// Each named resource must exist and match its source file in both size and content. The size
// comes back through the out-parameter.
TEST (EmbeddedResources, LookupByNameGivesTheEmbeddedFiles)
{
    struct Case { const char* name; const char* file; };
    const Case cases[] = { { "JetBrainsMonoRegular_ttf", "JetBrainsMono-Regular.ttf" },
                           { "JetBrainsMonoBold_ttf", "JetBrainsMono-Bold.ttf" },
                           { "JetBrainsMonoLight_ttf", "JetBrainsMono-Light.ttf" },
                           { "logoicon_svg", "logo-icon.svg" },
                           { "README_md", "README.md" } };

    for (const auto& c : cases)
    {
        // Starting at −1 makes a call that never writes the size fail the size comparison.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr) << c.name;

        juce::MemoryBlock original;
        ASSERT_TRUE (resourceFile (c.file).loadFileAsData (original)) << c.file;
        EXPECT_EQ ((size_t) size, original.getSize()) << c.name;
        EXPECT_TRUE (original.matches (data, (size_t) size)) << c.name;
    }
}

// The names miss only by case, by weight, or by using the file name instead of the resource name.
// The size is preset to 99 so the test can see that a failed lookup resets it to 0.
TEST (EmbeddedResources, UnknownNullOrEmptyNamesGiveNothing)
{
    const char* const names[] = { "", "JetBrainsMonoItalic_ttf", "logo-icon.svg", "readme_md" };

    for (const auto* name : names)
    {
        int size = 99;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }

    int size = 99;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// The five bars start 115 apart, are each 70 wide with corner radius 27, and are filled white. The
// last bar ends at 460 + 70 = 530 and the tallest runs from y 0 through 370, so the drawable
// bounds fill the whole viewBox.
TEST (EmbeddedResources, LogoIconIsFiveWhiteBarsOn530By370)
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (BinaryData::logoicon_svg, BinaryData::logoicon_svgSize));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 530 370");

    const int expected[5][3] = { { 0, 50, 270 }, { 115, 0, 370 }, { 230, 220, 150 }, { 345, 0, 320 }, { 460, 220, 150 } };
    int i = 0;

    for (auto* rect : xml->getChildWithTagNameIterator ("rect"))
    {
        // Stops before expected[] is indexed past its five rows if the SVG has extra rects.
        ASSERT_LT (i, 5);
        EXPECT_EQ (rect->getIntAttribute ("x"), expected[i][0]);
        EXPECT_EQ (rect->getIntAttribute ("y"), expected[i][1]);
        EXPECT_EQ (rect->getIntAttribute ("height"), expected[i][2]);
        EXPECT_EQ (rect->getIntAttribute ("width"), 70);
        EXPECT_EQ (rect->getIntAttribute ("rx"), 27);
        EXPECT_EQ (rect->getStringAttribute ("fill"), "#ffffff");
        ++i;
    }

    EXPECT_EQ (i, 5);

    auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (drawable->getDrawableBounds().toNearestInt(), juce::Rectangle<int> (0, 0, 530, 370));
}

// Regular, bold and light must each load, report their own style, and regular must return the same
// pointer on a second call.
TEST (Typography, EmbeddedWeightsLoadAsDistinctFaces)
{
    const auto regular = Typography::regularTypeface();
    const auto bold = Typography::boldTypeface();
    const auto light = Typography::lightTypeface();

    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    ASSERT_NE (light, nullptr);
    EXPECT_EQ (regular->getName(), "JetBrains Mono");
    EXPECT_EQ (bold->getStyle(), "Bold");
    EXPECT_EQ (light->getStyle(), "Light");
    EXPECT_EQ (Typography::regularTypeface(), regular) << "created once";
}

// The family name in the request does not matter. The bold flag or a "Bold" style wins over Light,
// italic alone falls back to regular, and a Light style with italic still picks light.
TEST (Typography, WeightPickFollowsBoldThenLightThenRegular)
{
    const auto regular = Typography::regularTypeface();
    const auto bold = Typography::boldTypeface();
    const auto light = Typography::lightTypeface();

    struct Case { juce::Font font; juce::Typeface::Ptr expected; const char* what; };
    const Case cases[] = {
        { juce::Font ("Anything", 14.0f, juce::Font::plain), regular, "plain" },
        { juce::Font ("Anything", 14.0f, juce::Font::bold), bold, "bold" },
        { juce::Font ("Anything", 14.0f, juce::Font::italic), regular, "italic" },
        { juce::Font ("JetBrains Mono", "Light", 14.0f), light, "light" },
        { juce::Font ("JetBrains Mono", "Light Italic", 14.0f), light, "light italic" },
        { juce::Font ("JetBrains Mono", "Light Bold", 14.0f), bold, "bold wins over light" },
        { juce::Font ("JetBrains Mono", "Light", 14.0f).boldened(), bold, "boldened light" },
        { juce::Font (12.0f), regular, "default sans family" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Typography::getEmbeddedTypefaceForFont (c.font), c.expected) << c.what;
}

// A missing bold or light face falls back to regular. With no regular face either, the result is
// null.
TEST (Typography, MissingWeightsFallBackToRegular)
{
    const auto regular = Typography::regularTypeface();
    const auto boldFont = juce::Font ("x", 14.0f, juce::Font::bold);
    const auto lightFont = juce::Font ("x", "Light", 14.0f);

    EXPECT_EQ (Typography::pickTypefaceForFont (boldFont, regular, nullptr, nullptr), regular);
    EXPECT_EQ (Typography::pickTypefaceForFont (lightFont, regular, nullptr, nullptr), regular);
    EXPECT_EQ (Typography::pickTypefaceForFont (boldFont, nullptr, nullptr, nullptr), nullptr);
}

// The second case shows that the method's own order of preference decides, not the order of the
// given list. Matching is exact and case-sensitive, and an empty list or no match gives the
// framework's generic monospaced name.
TEST (Typography, FallbackFamilyIsFirstExactMatchOfTheList)
{
    EXPECT_EQ (Typography::pickMonoFamilyName ({ "Courier New", "Arial" }), "Courier New");
    EXPECT_EQ (Typography::pickMonoFamilyName ({ "Courier New", "DejaVu Sans Mono", "Menlo" }), "Menlo");
    EXPECT_EQ (Typography::pickMonoFamilyName ({ "jetbrains mono", "Arial" }), "<Monospaced>") << "case-sensitive";
    EXPECT_EQ (Typography::pickMonoFamilyName ({}), "<Monospaced>");

    // This machine has the Debian JetBrains Mono package installed.
    EXPECT_EQ (Typography::monoFamilyName(), "JetBrains Mono");
}

// monoFont keeps the requested height at every text scale. scaledBoldMonoFont multiplies by it: 14
// × 1.15 = 16.1.
TEST (Typography, MonoFontIgnoresTextScaleAndScaledBoldAppliesIt)
{
    uitest::ThemeGuard guard;

    for (const auto scale : { 1.0f, 1.15f, 1.3f })
    {
        setTextScale (scale);
        const auto font = Typography::monoFont (14.0f);
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
        EXPECT_EQ (font.getTypefaceName(), Typography::monoFamilyName());
    }

    setTextScale (1.15f);
    const auto bold = Typography::scaledBoldMonoFont (14.0f);
    EXPECT_NEAR (bold.getHeight(), 16.1f, 1.0e-4f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_EQ (bold.getTypefaceName(), Typography::monoFamilyName());
}
