/*
 * Tests the program's shared look-and-feel: its lifetime as a shared, default-installed instance,
 * the colour table it builds from the theme, how it draws text buttons and linear, rotary and
 * disabled sliders, its fonts under a text scale, its typeface mapping, and whether framework
 * dialogs read in each theme. The helpers put a 0..1 slider on a given look-and-feel, render it,
 * and count matching pixels along a line. photographPopup opens a popup, snapshots it and closes
 * every menu. Tests detach their components from a local look-and-feel before it is destroyed.
 */
#include "support/ComponentTestSupport.h"

#include "ui/TessaronLnfHolder.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    // A 0..1 slider at the given value and size, drawn by lnf (reset before the slider goes).
    void setUpSlider (juce::Slider& slider, juce::LookAndFeel& lnf, double value, int width, int height)
    {
        slider.setLookAndFeel (&lnf);
        slider.setRange (0.0, 1.0);
        // dontSendNotification keeps setting the value from reaching any listener.
        slider.setValue (value, juce::dontSendNotification);
        slider.setBounds (0, 0, width, height);
    }

    juce::Image paintSlider (juce::Slider& slider)
    {
        return uitest::render (slider);
    }

    // Length of the run of pixels in column x (or row y) that match the colour.
    int runLength (const juce::Image& image, juce::Colour colour, int x, int y, bool vertical)
    {
        int count = 0;
        // Every pixel along the line within 3 per channel of the colour is counted, so a gap does
        // not end the count.
        const auto limit = vertical ? image.getHeight() : image.getWidth();

        for (int i = 0; i < limit; ++i)
            if (uitest::near (vertical ? image.getPixelAt (x, i) : image.getPixelAt (i, y), colour, 3))
                ++count;

        return count;
    }
}

TEST (SharedLookAndFeel, OneInstanceWhileHeldInstalledAsDefaultAndRebuiltAfterRelease)
{
    uitest::ThemeGuard guard;

    // While the first holder is alive, a second call returns the same instance, and that instance
    // is installed as the framework default.
    auto first = getSharedLookAndFeel();
    auto second = getSharedLookAndFeel();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);

    // The weak reference turns null once the look-and-feel object is destroyed, which is what the
    // last-owner check relies on.
    juce::WeakReference<juce::LookAndFeel> watcher (&first->lookAndFeel);
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->lookAndFeel) << "one owner left";

    second.reset();
    EXPECT_EQ (watcher.get(), nullptr) << "destroyed with the last owner";
    // The dynamic_cast shows the default is no longer this type once the last holder is gone.
    EXPECT_EQ (dynamic_cast<TessaronLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "uninstalled before it was destroyed";

    // A new owner after a theme change gets a fresh instance with the new colours.
    setTheme (1);
    // An instance built after setTheme (1) takes theme 1's colours, checked against fixed values.
    auto third = getSharedLookAndFeel();
    EXPECT_EQ (third->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xffffffffu));
    EXPECT_EQ (third->lookAndFeel.findColour (juce::Label::textColourId), juce::Colour (0xff2c313au));
}

TEST (SharedLookAndFeel, ColourTableFollowsThePalette)
{
    uitest::ThemeGuard guard;
    setTheme (2);
    TessaronLookAndFeel lnf;
    // applyTheme fills the colour table from the current theme. Calling it again after setTheme
    // (0) updates the same instance.
    lnf.applyTheme();

    const auto accent = juce::Colour (0xff4c8bd8u);
    struct Case { int id; juce::Colour expected; };
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, juce::Colour (0xff1a1c24u) },
        { juce::Slider::thumbColourId, accent },
        { juce::Slider::trackColourId, juce::Colour (0xff474e58u) },
        { juce::Slider::backgroundColourId, juce::Colour (0xff363c46u) },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u) },
        { juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff8893a0u) },
        { juce::ComboBox::backgroundColourId, juce::Colour (0xff2c3038u) },
        { juce::ComboBox::buttonColourId, juce::Colour (0x384c8bd8u) },
        { juce::ComboBox::arrowColourId, accent.brighter (0.35f) },
        { juce::PopupMenu::backgroundColourId, juce::Colour (0xff1a1c24u).brighter (0.08f) },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x4c4c8bd8u) },
        { juce::AlertWindow::outlineColourId, juce::Colour (0xff2c3038u) },
        { juce::TextEditor::highlightColourId, juce::Colour (0x664c8bd8u) },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::ListBox::outlineColourId, juce::Colour (0xff474e58u) },
        { juce::TextButton::buttonColourId, accent },
        { juce::TextButton::textColourOnId, juce::Colour (0xffd2dae4u) },
    };

    // Colours are compared as ARGB words, and a failure prints the id in hex. The derived entries
    // follow from the table: the arrow is the accent brightened by 0.35, the menu background is
    // the window background brightened by 0.08, and the translucent entries keep the accent's RGB
    // under a lower alpha.
    for (const auto& c : cases)
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.expected.getARGB()) << std::hex << c.id;

    setTheme (0);
    lnf.applyTheme();
    EXPECT_EQ (lnf.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff0d0f0du));
    EXPECT_EQ (lnf.findColour (juce::Slider::thumbColourId), juce::Colour (0xff1e6eccu));
}

TEST (SharedLookAndFeel, TextButtonIsAPillInTheThemeWithAccentText)
{
    uitest::ThemeGuard guard;
    TessaronLookAndFeel lnf;
    lnf.applyTheme();

    juce::TextButton button ("MMMM");
    button.setLookAndFeel (&lnf);
    // Red is set on the button and also passed as the colour argument below, and it must appear
    // nowhere in the result.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red); // ignored
    button.setBounds (0, 0, 120, 32);

    // The drawing methods are called straight into images, so no component painting is involved.
    juce::Image normal (juce::Image::ARGB, 120, 32, true);
    {
        juce::Graphics g (normal);
        lnf.drawButtonBackground (g, button, juce::Colours::red, false, false);
        lnf.drawButtonText (g, button, false, false);
    }

    juce::Image hovered (juce::Image::ARGB, 120, 32, true);
    {
        juce::Graphics g (hovered);
        // Both the hover flag and the pressed flag are set for this image.
        lnf.drawButtonBackground (g, button, juce::Colours::red, true, true);
    }

    uitest::savePng (normal, "lnf-text-button", 4);
    // The button is detached before lnf is destroyed at the end of the scope.
    button.setLookAndFeel (nullptr);

    EXPECT_EQ (normal.getPixelAt (4, 16).getARGB(), 0xff1a1c24u);
    EXPECT_EQ (hovered.getPixelAt (4, 16).getARGB(), 0xff2e3037u);
    EXPECT_GT (uitest::countPixels (normal, juce::Colour (0xff4c8bd8u)), 10) << "text in the accent";
    EXPECT_EQ (uitest::countPixels (normal, juce::Colours::red), 0);
}

TEST (SharedLookAndFeel, SliderTrackAndThumbFollowTheSize)
{
    uitest::ThemeGuard guard;
    TessaronLookAndFeel lnf;
    lnf.applyTheme();
    const auto trackColour = juce::Colour (Theme::controlBackground);

    struct Case { int height; int track; int thumb; };
    // A height of 30 gives a 6-pixel track and thumb radius 12, and a height of 16 gives 4 and 8.
    const Case cases[] = { { 30, 6, 12 }, { 16, 4, 8 } };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        setUpSlider (slider, lnf, 0.0, 200, c.height);

        EXPECT_EQ (lnf.getSliderThumbRadius (slider), c.thumb);

        const auto image = paintSlider (slider);
        uitest::savePng (image, "lnf-slider-" + juce::String (c.height), 4);
        // At value 0 the thumb sits at the left, so column 150 crosses only the track. Its
        // vertical match count is therefore the track thickness.
        EXPECT_EQ (runLength (image, trackColour, 150, 0, true), c.track) << "height " << c.height;

        slider.setLookAndFeel (nullptr);
    }
}

// A disabled slider (Max Hz while following Nyquist) must not look as live as an enabled one.
TEST (SharedLookAndFeel, DisabledSliderIsDimmedWhole)
{
    uitest::ThemeGuard guard;

    for (const auto theme : { 0, 1, 2 })
    {
        setTheme (theme);
        TessaronLookAndFeel lnf;
        lnf.applyTheme();

        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        setUpSlider (slider, lnf, 0.5, 200, 30);

        const auto background = juce::Colour (Theme::panelBackground);
        // Painting over an opaque panel-background fill turns any translucency in the disabled
        // drawing into a measurable colour distance.
        const auto onBackground = [&]
        {
            juce::Image image (juce::Image::ARGB, 200, 30, true);
            juce::Graphics g (image);
            g.fillAll (background);
            slider.paintEntireComponent (g, false);
            return image;
        };

        const auto enabled = onBackground();
        slider.setEnabled (false);
        const auto disabled = onBackground();
        slider.setLookAndFeel (nullptr);

        if (theme == 0)
            uitest::savePng (disabled, "lnf-slider-disabled", 4);

        // Distance from the background: the disabled track and thumb keep about half of it.
        const auto distance = [&] (const juce::Image& image, int x)
        {
            const auto c = image.getPixelAt (x, 15);
            return std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                 + std::abs (c.getBlue() - background.getBlue());
        };

        // With value 0.5 on a 200-wide slider, x 40 lies on the filled part, x 100 at the thumb
        // and x 160 on the unfilled track, all on middle row 15.
        for (const auto& [x, part] : { std::pair<int, const char*> { 40, "value track" }, { 100, "thumb" }, { 160, "track" } })
        {
            const auto full = distance (enabled, x);
            ASSERT_GT (full, 0) << part;
            // The disabled distance must be about half the enabled one. For example, an enabled
            // distance of 100 accepts 32 to 68.
            EXPECT_NEAR ((double) distance (disabled, x), full * 0.5, full * 0.15 + 3.0) << part << ", theme " << theme;
        }
    }
}

TEST (SharedLookAndFeel, RotarySliderRadiusUsesIntegerHalves)
{
    uitest::ThemeGuard guard;
    TessaronLookAndFeel lnf;
    lnf.applyTheme();

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    setUpSlider (slider, lnf, 0.0, 50, 40);

    const auto image = paintSlider (slider);
    uitest::savePng (image, "lnf-rotary", 4);
    slider.setLookAndFeel (nullptr);

    // Body of radius 16 around (25, 20): 32 pixels of coverage across its centre row.
    float coverage = 0.0f;

    // Alpha is summed over pixels whose opaque colour matches controlBackground, so partly covered
    // edge pixels count in part.
    for (int x = 0; x < image.getWidth(); ++x)
        if (uitest::near (image.getPixelAt (x, 20).withAlpha ((juce::uint8) 255), juce::Colour (Theme::controlBackground), 3))
            coverage += image.getPixelAt (x, 20).getFloatAlpha();

    EXPECT_NEAR (coverage, 32.0f, 0.5f);
}

TEST (SharedLookAndFeel, FontsFollowTheTextScale)
{
    uitest::ThemeGuard guard;
    TessaronLookAndFeel lnf;
    setTextScale (1.3f);

    // At scale 1.3 the popup font is 22.1 (17 × 1.3) and the combo box font is 20.8 (16 × 1.3).
    // Back at scale 1, a 10-tall box shrinks its font to 8.5.
    EXPECT_NEAR (lnf.getPopupMenuFont().getHeight(), 22.1f, 1.0e-4f);

    juce::ComboBox box;
    box.setBounds (0, 0, 100, 30);
    EXPECT_NEAR (lnf.getComboBoxFont (box).getHeight(), 20.8f, 1.0e-4f);

    setTextScale (1.0f);
    EXPECT_NEAR (lnf.getComboBoxFont (box).getHeight(), 16.0f, 1.0e-4f);
    box.setBounds (0, 0, 100, 10);
    EXPECT_NEAR (lnf.getComboBoxFont (box).getHeight(), 8.5f, 1.0e-4f);

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    setTextScale (1.0f);
    std::unique_ptr<juce::Label> plain (lnf.createSliderTextBox (slider));
    setTextScale (1.3f);
    std::unique_ptr<juce::Label> scaled (lnf.createSliderTextBox (slider));
    // The text box font is fixed when the box is created, so the box made under scale 1.3 is 1.3
    // times the one made under 1.0.
    EXPECT_NEAR (scaled->getFont().getHeight(), plain->getFont().getHeight() * 1.3f, 1.0e-3f);
}

TEST (SharedLookAndFeel, ResolvesEveryFontToTheEmbeddedFaces)
{
    TessaronLookAndFeel lnf;

    // Whatever the family name, bold maps to the bold face, the "Light" style to the light face,
    // and anything else to the regular face.
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font ("Some Family", 14.0f, juce::Font::bold)), Typography::boldTypeface());
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font ("Some Family", "Light", 14.0f)), Typography::lightTypeface());
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font (14.0f)), Typography::regularTypeface());

    // Once installed as the default, plain framework fonts use the embedded face.
    auto holder = getSharedLookAndFeel();
    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr(), Typography::regularTypeface());
    EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr(), Typography::boldTypeface());
}

namespace
{
    /** The window that opens shows, photographed at twice its size; then every menu closes. */
    juce::Image photographPopup (const std::function<void()>& open)
    {
        open();
        juce::Component* window = nullptr;
        // waitFor polls until a temporary window exists. If none appears, an invalid image is
        // returned, which the caller asserts against.
        uitest::waitFor ([&] { return (window = uitest::temporaryWindow()) != nullptr; });
        const auto picture = window != nullptr ? window->createComponentSnapshot (window->getLocalBounds(), true, 2.0f)
                                               : juce::Image();
        juce::PopupMenu::dismissAllActiveMenus();
        // Waiting until no temporary window shows means the next dialog starts with none open.
        uitest::waitFor ([] { return ! uitest::temporaryWindowShows(); });
        return picture;
    }
}

// Dialogs the framework draws with the program's look-and-feel read in each theme: text in
// the theme's text colour on its own background.
TEST (SharedLookAndFeel, FrameworkDialogsReadInEveryTheme)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    uitest::ThemeGuard guard;
    // One shared holder stays installed, and applyTheme is run on it for each theme so the
    // framework dialogs pick up the colours.
    const auto holder = getSharedLookAndFeel();

    struct Dialog
    {
        const char* name;
        std::function<juce::Image()> picture;
        std::vector<const char*> words;
    };

    const Dialog dialogs[] {
        { "alert", []
          {
              juce::AlertWindow alert ("Save Preset", "Enter preset name:", juce::MessageBoxIconType::WarningIcon);
              alert.addTextEditor ("name", "Mastering", {}, false);
              alert.addButton ("Save", 1);
              alert.addButton ("Cancel", 0);
              // The alert is snapshotted without ever being shown on screen.
              return alert.createComponentSnapshot (alert.getLocalBounds(), true, 2.0f);
          },
          { "Save Preset", "Enter preset name", "Mastering", "Cancel" } },

        { "menu", []
          {
              return photographPopup ([]
              {
                  juce::PopupMenu menu;
                  menu.addSectionHeader ("Factory");
                  menu.addItem (1, "Mastering", true, true);
                  menu.addItem (2, "Delete Preset", false);
                  menu.addSeparator();
                  menu.addItem (3, "Save Preset...");
                  menu.showMenuAsync ({});
              });
          },
          // The disabled item is dimmed on purpose.
          { "Factory", "Mastering", "Save Preset" } },

        { "combo-list", []
          {
              juce::ComboBox box;
              box.addItemList ({ "Balanced", "Dark", "Light" }, 1);
              box.setSelectedId (2, juce::dontSendNotification);
              box.setBounds (100, 100, 300, 30);
              // The box is put on the desktop and made visible before its popup is opened.
              box.addToDesktop (0);
              box.setVisible (true);
              return photographPopup ([&box] { box.showPopup(); });
          },
          { "Balanced", "Dark", "Light" } },

        { "colour-selector", []
          {
              auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                                        | juce::ColourSelector::showSliders
                                                                        | juce::ColourSelector::showColourspace, 4, 7);
              selector->setCurrentColour (juce::Colour (0xff3dcc6eu));
              selector->setSize (200, 260);
              // The call-out box is built with no parent and photographed directly.
              juce::CallOutBox box (*selector, { 300, 300, 40, 20 }, nullptr);
              return box.createComponentSnapshot (box.getLocalBounds(), true, 2.0f);
          },
          { "red", "green", "blue" } },
    };

    // Each theme index is paired with a name used in the trace and in the saved file names.
    for (const auto& [index, theme] : { std::pair (0, "dark"), std::pair (1, "light"), std::pair (2, "balanced") })
    {
        setTheme (index);
        holder->lookAndFeel.applyTheme();

        for (const auto& dialog : dialogs)
        {
            SCOPED_TRACE (juce::String (dialog.name) + " in " + theme);
            const auto picture = dialog.picture();
            ASSERT_TRUE (picture.isValid());
            uitest::savePng (picture, juce::String ("framework-") + dialog.name + "-" + theme);

            // readText runs text recognition on the snapshot. An empty result means nothing could
            // be read at all.
            const auto text = uitest::readText (picture);
            ASSERT_TRUE (text.isNotEmpty()) << "nothing read: is tesseract installed (scripts/common.sh)?";
            // Words are matched as substrings, so "Save Preset" also matches "Save Preset..." and
            // "Enter preset name" matches the prompt with its colon.
            for (const auto* word : dialog.words)
                EXPECT_TRUE (text.contains (word)) << word << " not read in:\n" << text;
        }
    }
}
