/*
 * Builds the editor's top strip and turns its clicks into callbacks or menus. The constructor
 * wires each button to a callback or to a menu; every callback goes through fire, so unset ones do
 * nothing. The preset and help menus open asynchronously and hold only a weak reference to the
 * bar, so a result that arrives after the bar is destroyed is dropped. Hover hints come from the
 * buttons themselves, once setHintManager has made the bar listen to them.
 */
#include "editor/HeaderBar.h"

#include "editor/HeaderMenus.h"
#include "editor/PresetDialogs.h"
#include "ui/TessaronLnfHolder.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // SVG markup handed to setIcon for the snapshot button; the gear and question mark markup
    // below serve the settings and help buttons the same way.
    const char* const cameraIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 14 12"><path fill="#000000" fill-rule="evenodd" )"
        R"(d="M 4.6,1.5 L 9.4,1.5 L 10.3,3 L 12.5,3 A 1,1 0 0,1 13.5,4 L 13.5,10 A 1,1 0 0,1 12.5,11 L 1.5,11 )"
        R"(A 1,1 0 0,1 0.5,10 L 0.5,4 A 1,1 0 0,1 1.5,3 L 3.7,3 Z M 9.4,7 A 2.4,2.4 0 0,0 4.6,7 A 2.4,2.4 0 0,0 9.4,7 Z"/></svg>)";

    const char* const gearIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path fill="#000000" fill-rule="evenodd" )"
        R"(d="M 11.71,6.50 L 13.45,7.24 L 13.45,8.77 L 11.71,9.50 L 11.15,10.46 L 11.39,12.33 L 10.06,13.10 )"
        R"(L 8.56,11.96 L 7.44,11.96 L 5.94,13.10 L 4.61,12.33 L 4.85,10.46 L 4.29,9.50 L 2.55,8.77 L 2.55,7.24 )"
        R"(L 4.29,6.50 L 4.85,5.54 L 4.61,3.67 L 5.94,2.90 L 7.44,4.04 L 8.56,4.04 L 10.06,2.90 L 11.39,3.67 )"
        R"(L 11.15,5.54 Z M 10,8 A 2,2,0,0,0,6,8 A 2,2,0,0,0,10,8 Z"/></svg>)";

    const char* const questionIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 13">)"
        R"(<path d="M2,3.5 C2,1 8,1 8,4 C8,6.5 5,6.5 5,9" fill="none" stroke="#000000" stroke-width="1.5" )"
        R"(stroke-linecap="round" stroke-linejoin="round"/><circle cx="5" cy="12" r="1.2" fill="#000000"/></svg>)";

    // Calls the callback only when one is set, so each button can be wired before its callback is
    // assigned.
    void fire (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    }
}

HeaderBar::HeaderBar (std::function<void()> settingsOpener, std::function<void()> calibrationOpener)
    : presetButton ("Init", Theme::mutedText, 14.0f),
      snapshotButton ("SNAPSHOT", Theme::mutedText, 14.0f),
      settingsButton ("SETTINGS", Theme::mutedText, 14.0f),
      helpButton ("Help", Theme::mutedText, 14.0f)
{
    logo.setVisible (true);
    addAndMakeVisible (logo);
    // The logo's own events are passed straight on; each is dropped while the matching callback is
    // empty.
    logo.onLetterClicked = [this] { fire (onLogoLetterClicked); };
    logo.onAnimationToggled = [this] (bool on)
    {
        if (onLogoAnimationToggled)
            onLogoAnimationToggled (on);
    };

    presetButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (presetButton);
    addAndMakeVisible (divider);

    snapshotButton.setIcon (cameraIcon);
    snapshotButton.onClick = [this] { fire (onSnapshotRequested); };
    addAndMakeVisible (snapshotButton);

    settingsButton.setIcon (gearIcon);
    // The opener is moved into the lambda, so the button's onClick owns it for as long as the
    // button lives.
    settingsButton.onClick = [opener = std::move (settingsOpener)] { fire (opener); };
    addAndMakeVisible (settingsButton);

    helpButton.setIcon (questionIcon);
    helpButton.onClick = [this] { showHelpMenu(); };
    addAndMakeVisible (helpButton);

    // Actions, not switches: they never stay lit.
    for (auto* pill : { &presetButton, &snapshotButton, &settingsButton, &helpButton })
        pill->setClickingTogglesState (false);

    // No control of the editor opens the calibration panel.
    juce::ignoreUnused (calibrationOpener);
}

HeaderBar::~HeaderBar()
{
    for (auto* pill : { &presetButton, &snapshotButton, &settingsButton, &helpButton })
        pill->removeMouseListener (this);
}

// Removing before adding keeps repeated calls from registering the bar twice on a pill. The bar
// then gets each pill's mouseEnter and mouseExit, with eventComponent set to that pill.
void HeaderBar::setHintManager (HintManager* manager)
{
    hintManager = manager;

    for (auto* pill : { &presetButton, &snapshotButton, &settingsButton, &helpButton })
    {
        pill->removeMouseListener (this);
        pill->addMouseListener (this, false);
    }
}

void HeaderBar::setPresetManager (PresetManager* manager)
{
    presetManager = manager;
    refreshPresetName();
}

// With "Warm" loaded and edited, the pill reads "Warm*". Layout is redone only when the text
// actually changes, because the pill's ideal width feeds resized.
void HeaderBar::refreshPresetName()
{
    if (presetManager == nullptr)
        return;

    auto text = presetManager->currentPresetName;
    if (presetManager->isModified())
        text << "*";

    if (text != presetButton.getButtonText())
    {
        presetButton.setButtonText (text);
        resized();
    }
}

// Returns early when neither the flag nor the version has changed, so repeated polling never
// repaints.
void HeaderBar::setUpdateStatus (bool available, juce::String version)
{
    if (available == updateAvailable && version == latestVersion)
        return;

    updateAvailable = available;
    latestVersion = std::move (version);
    repaint();
}

juce::PopupMenu HeaderBar::createHelpMenu() const
{
    // The "Audio Settings..." entry depends only on whether its callback is set at the moment the
    // menu is built.
    return buildHelpMenu (updateAvailable, latestVersion, onAudioSettingsRequested != nullptr);
}

juce::PopupMenu HeaderBar::createPresetMenu() const
{
    if (presetManager == nullptr)
        return {};

    return buildPresetMenu (presetManager->getPresetList(), presetManager->currentPresetName,
                            presetManager->isModified());
}

void HeaderBar::showPresetMenu()
{
    if (presetManager == nullptr)
        return;

    // The list is captured by value, so a chosen id maps back to the presets that were shown, even
    // if the manager's list changes while the menu is open.
    const auto list = presetManager->getPresetList();
    auto menu = buildPresetMenu (list, presetManager->currentPresetName, presetManager->isModified());

    juce::WeakReference<HeaderBar> weakThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton)
                                                  .withMinimumWidth (presetButton.getWidth()),
                        [weakThis, list] (int id)
                        {
                            if (auto* bar = weakThis.get())
                                bar->handlePresetMenuResult (id, list);
                        });
}

// A dismissed menu gives 0, which matches no branch. Preset ids start at firstPreset, so id 102
// picks shownList[2]. The size check rejects ids beyond the shown list.
void HeaderBar::handlePresetMenuResult (int id, const juce::Array<PresetManager::PresetInfo>& shownList)
{
    if (presetManager == nullptr)
        return;

    if (id == HeaderMenuIds::init)
    {
        presetManager->loadInitPreset();
        refreshPresetName();

        if (onPresetLoaded)
            onPresetLoaded ("Init");
    }
    else if (id >= HeaderMenuIds::firstPreset && id - HeaderMenuIds::firstPreset < shownList.size())
    {
        // A preset counts as read for any result other than notRead. Only an unread file shows the
        // warning, and only a read one reports its name through onPresetLoaded.
        const auto preset = shownList[id - HeaderMenuIds::firstPreset];
        // A preset without parameters still loaded what it holds: no failure to show.
        const bool read = presetManager->loadPresetFile (preset) != PresetManager::LoadResult::notRead;
        refreshPresetName();

        if (! read)
            showPresetWarning (this, "Preset Not Loaded",
                               "The preset file " + preset.name.quoted() + " could not be read.");
        else if (onPresetLoaded)
            onPresetLoaded (preset.name);
    }
    else if (id == HeaderMenuIds::savePreset)
    {
        fire (onSavePresetRequested);
    }
    else if (id == HeaderMenuIds::deletePreset)
    {
        requestPresetDeletion();
    }
}

void HeaderBar::requestPresetDeletion()
{
    if (presetManager == nullptr)
        return;

    // Only a preset whose name appears in the manager's list can be deleted. "Init", or any name
    // without a file in the list, returns here and shows no dialog.
    const auto current = presetManager->currentPresetName;
    const auto list = presetManager->getPresetList();
    const auto* match = std::find_if (list.begin(), list.end(),
                                      [&] (const PresetManager::PresetInfo& p) { return p.name == current; });
    if (match == list.end())
        return;

    // Over the editor, as the Save dialog is: centred on the header bar, the box would rise
    // above the window, over its title bar.
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();

    // The preset is copied before the dialog opens, so the confirmation acts on the preset that
    // was named, whatever is loaded by the time the user answers.
    const auto preset = *match;
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Delete Preset")
                       .withMessage ("Delete " + preset.name.quoted() + "? This cannot be undone.")
                       .withButton ("Delete")
                       .withButton ("Cancel")
                       .withAssociatedComponent (editor != nullptr ? static_cast<juce::Component*> (editor) : this);

    juce::WeakReference<HeaderBar> weakThis (this);
    auto sharedLookAndFeel = getSharedLookAndFeel();
    juce::AlertWindow::showAsync (options, [weakThis, preset, sharedLookAndFeel] (int result)
    {
        if (auto* bar = weakThis.get())
            bar->confirmPresetDeletion (result, preset);
    });
}

// Result 1 comes from the first button, "Delete"; "Cancel" or dismissing the box gives another
// value and leaves the preset alone. The pill is refreshed afterwards to show whatever name the
// manager now reports.
void HeaderBar::confirmPresetDeletion (int result, const PresetManager::PresetInfo& preset)
{
    if (result != 1 || presetManager == nullptr)
        return;

    presetManager->deletePreset (preset);
    refreshPresetName();
}

void HeaderBar::showHelpMenu()
{
    juce::WeakReference<HeaderBar> weakThis (this);
    createHelpMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&helpButton)
                                                              .withMinimumWidth (160),
                                    [weakThis] (int id)
                                    {
                                        if (auto* bar = weakThis.get())
                                            bar->handleHelpMenuResult (id);
                                    });
}

void HeaderBar::handleHelpMenuResult (int id)
{
    // A dismissed help menu gives 0 and falls through to default.
    switch (id)
    {
        case HeaderMenuIds::about:         fire (onAboutRequested); break;
        case HeaderMenuIds::downloadPage:  fire (onDownloadPageRequested); break;
        case HeaderMenuIds::manual:        fire (onManualRequested); break;
        case HeaderMenuIds::audioSettings: fire (onAudioSettingsRequested); break;
        default: break;
    }
}

void HeaderBar::resized()
{
    // The items form one row, each 28 px high and centred vertically. The logo is the only item
    // allowed to grow, so it takes the spare width and pushes the buttons to the right edge. Every
    // other item has a fixed width but may shrink when the bar is too narrow.
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::center;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    auto item = [] (juce::FlexItem base, float width)
    {
        return base.withWidth (width).withHeight (28.0f).withFlex (0.0f, 1.0f);
    };

    box.items.add (juce::FlexItem (logo).withHeight (28.0f).withFlex (1.0f, 1.0f));
    // The preset pill's width follows its text, which is why refreshPresetName calls resized when
    // the name changes.
    box.items.add (item (juce::FlexItem (presetButton), (float) presetButton.getIdealWidth()));
    box.items.add (item (juce::FlexItem (divider), 12.0f));
    box.items.add (item (juce::FlexItem (snapshotButton), 28.0f));
    // An empty item spaces the buttons 8 px apart.
    box.items.add (item ({}, 8.0f));
    box.items.add (item (juce::FlexItem (settingsButton), 28.0f));
    box.items.add (item ({}, 8.0f));
    box.items.add (item (juce::FlexItem (helpButton), 28.0f));
    box.performLayout (getLocalBounds().toFloat());
}

void HeaderBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::windowBackground));

    if (getWidth() > 0)
    {
        // A one-pixel line in the border colour at low alpha (0x4c of 0xff) along the bottom edge
        // separates the header from the content below it.
        g.setColour (juce::Colour (Theme::border).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}

// Places a 6 by 6 px dot 8 px in from the help button's right edge and 2 px below its top. A
// button at x 500 and y 4, 28 px wide, puts the dot at (520, 6).
juce::Rectangle<float> HeaderBar::getBadgeBounds() const
{
    const auto help = helpButton.getBoundsInParent().toFloat();
    return { help.getRight() - 8.0f, help.getY() + 2.0f, 6.0f, 6.0f };
}

// Painted over the children so the help button does not cover the dot.
void HeaderBar::paintOverChildren (juce::Graphics& g)
{
    if (! updateAvailable)
        return;

    g.setColour (juce::Colour (Theme::accentGreen));
    g.fillEllipse (getBadgeBounds());
}

void HeaderBar::mouseEnter (const juce::MouseEvent& e)
{
    // Events from the bar itself are ignored; only the forwarded pill events count, and only while
    // a hint manager is set.
    if (e.eventComponent == this || hintManager == nullptr)
        return;

    const auto* source = e.eventComponent;
    HintManager::HintContent hint;

    if (source == &presetButton)        hint = { "CLICK", "Preset menu" };
    else if (source == &snapshotButton) hint = { "CLICK | KEY E", "Save a PNG of this view" };
    else if (source == &settingsButton) hint = { "CLICK", "Analyzer settings" };
    else if (source == &helpButton)     hint = { "CLICK", "Help menu" };
    else return;

    // Storing the new handle replaces any handle still held from an earlier hover.
    hoverHint = hintManager->push (hint, HintManager::hoverPriority);
}

void HeaderBar::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == this || hintManager == nullptr)
        return;

    // Replaces the stored handle with an empty one when the pointer leaves a pill.
    hoverHint = HintManager::Handle();
}
