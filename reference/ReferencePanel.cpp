/*
 * The reference strip of the editor. It turns clicks, the recent-files menu, the file chooser,
 * loop drags and trim drags into requests to its ReferenceFileLoader and settings on the shared
 * ReferencePlayer, and reports back through its callbacks. A timer brings the results back: it
 * collects analyses, hands rendered loops to the player, delays loop renders while a drag goes on,
 * moves the playhead and refreshes the loudness match. loadFile and clearReference empty the
 * loader, player, match offset and waveform before anything new is posted, so nothing from the
 * previous file is shown or heard. The gain heard is userTrimDb plus matchOffsetDb, written to
 * player.trimDb.
 */
#include "reference/ReferencePanel.h"

#include "ui/ScopedSettings.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The user trim is clamped to plus or minus this many dB, both in setTrimDb and so in every
    // trim drag.
    constexpr float maxTrimDb = 12.0f;
    // The automatic loudness offset is clamped to plus or minus this many dB.
    constexpr float maxMatchDb = 24.0f;
    // Timer ticks between the periodic, unforced loudness-match updates.
    constexpr int matchIntervalTicks = 30;
    // Ticks without a further loop change before a loop that is still being dragged is rendered.
    constexpr int loopRenderDelayTicks = 4;
    // Names of this length or longer are cut to shortLabelLength characters plus "...".
    constexpr int maxLabelLength = 23;
    constexpr int shortLabelLength = 19;
    // Menu ids: recent file i gets firstRecentItem + i, so no recent entry can share the id of
    // "Open File...".
    constexpr int openFileItem = 1;
    constexpr int firstRecentItem = 100;
    constexpr int stripItemHeight = 28;

    // Wraps icon shapes in a 12 by 12 unit view box, the space every icon below is drawn in.
    juce::String svg (const juce::String& body)
    {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 12\">" + body + "</svg>";
    }

    // One black stroked outline without fill, with round caps and joins only where asked.
    juce::String strokePath (const char* d, const char* width, bool roundCaps, bool roundJoins)
    {
        return juce::String ("<path d=\"") + d + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" + width + "\""
             + (roundCaps ? " stroke-linecap=\"round\"" : "") + (roundJoins ? " stroke-linejoin=\"round\"" : "") + "/>";
    }

    const juce::String stripSidechainIcon = svg (strokePath ("M1,1.6 C4.6,1.6 4.6,6 7.6,6", "1.3", true, true)
                                          + strokePath ("M1,10.4 C4.6,10.4 4.6,6 7.6,6", "1.3", true, true)
                                          + strokePath ("M7.6,6 H10.8 M8.6,3.8 L10.8,6 L8.6,8.2", "1.3", true, true));
    const juce::String stripFileIcon = svg (strokePath ("M2.5,1.3 H7.2 L9.5,3.6 V10.7 H2.5 Z", "1.2", false, true)
                                     + strokePath ("M7,1.4 V3.8 H9.4", "1.0", false, false)
                                     + strokePath ("M4.1,7.6 C4.7,5.9 5.3,9.3 5.9,7.6 C6.4,6.4 6.9,8.6 7.5,7.6", "1.1", true, false));
    const juce::String stripPlayIcon = svg ("<path d=\"M2.5,1.5 L10,6 L2.5,10.5 Z\" fill=\"#000000\"/>");
    const juce::String stopIcon = svg ("<rect x=\"2.5\" y=\"2.5\" width=\"7\" height=\"7\" rx=\"1\" fill=\"#000000\"/>");
    const juce::String clearIcon = svg (strokePath ("M3,3 L9,9 M9,3 L3,9", "1.5", true, false));
    const juce::String closeIcon = svg (strokePath ("M3,4.5 L6,7.5 L9,4.5", "1.5", true, true));

    /** The file name of a path; for a path that is not absolute here, the text after the last '/'. */
    juce::String fileNameOf (const juce::String& path)
    {
        // On an absolute path the framework's file name; otherwise the text after the last '/', or
        // the whole text when it holds no '/'.
        return juce::File::isAbsolutePath (path) ? juce::File (path).getFileName()
                                                 : path.fromLastOccurrenceOf ("/", false, false);
    }

    /** The folder of a path: up to its last separator, the separator itself when it is first. */
    juce::String folderOf (const juce::String& path)
    {
        // Example: "/music/a.wav" gives "/music", "/a.wav" gives "/", and "a.wav" (no separator)
        // comes back whole.
        const auto separator = path.lastIndexOfChar ('/');

        if (separator < 0)
            return path;

        return separator == 0 ? path.substring (0, 1) : path.substring (0, separator);
    }

    void showToggle (juce::Button& button, bool on)
    {
        // Without notification, so setting a button's state from code never runs its onClick
        // handler.
        button.setToggleState (on, juce::dontSendNotification);
    }
}

//==============================================================================
ReferencePanel::ReferencePanel (ReferencePlayer& playerToUse, ILufsSource& source)
    : player (playerToUse), lufsSource (source)
{
    // Accents are set before the first paint and again on every look-and-feel change.
    applyAccents();

    sidechainButton.setDropdownIcon (stripSidechainIcon, 10.0f);
    fileButton.setDropdownIcon (stripFileIcon, 10.0f);
    playButton.setIcon (stripPlayIcon);
    clearButton.setIcon (clearIcon);
    closeButton.setIcon (closeIcon);

    // An icon button is as wide as it is high, and the layout asks before it sets the height.
    playButton.setSize (stripItemHeight, stripItemHeight);
    clearButton.setSize (stripItemHeight, stripItemHeight);

    // SC and FILE show the source the editor reports, never their own clicks.
    for (auto* button : { static_cast<juce::Button*> (&sidechainButton), static_cast<juce::Button*> (&fileButton),
                          static_cast<juce::Button*> (&filePill), static_cast<juce::Button*> (&clearButton),
                          static_cast<juce::Button*> (&closeButton) })
        button->setClickingTogglesState (false);

    // Loudness match starts on.
    showToggle (matchButton, true);

    for (auto* child : std::initializer_list<juce::Component*> { &sidechainButton, &fileButton, &firstDivider, &playButton,
                                                                 &filePill, &clearButton, &waveform, &matchButton,
                                                                 &secondDivider, &closeButton })
        addAndMakeVisible (child);

    // Shown only while a file path is set; updateFileLabel keeps it in step and resized leaves it
    // out of the row while hidden.
    clearButton.setVisible (false);

    // Only reports the choice; the button's lit state comes back through setSourceState.
    sidechainButton.onClick = [this]
    {
        if (onSourceChanged)
            onSourceChanged (ReferenceSource::Sidechain);
    };

    fileButton.onClick = [this]
    {
        if (onSourceChanged)
            onSourceChanged (ReferenceSource::File);

        // With no file chosen yet, picking the file source opens the chooser at once.
        if (filePath.isEmpty())
            browseForReferenceFile (*this);
    };

    playButton.onClick = [this]
    {
        // The play button still toggles itself on click, so its state here is already the new one.
        updatePlayIcon();
        player.playing.store (playButton.getToggleState(), std::memory_order_relaxed);

        if (onStateChanged)
            onStateChanged();
    };

    filePill.onClick = [this] { showRecentFilesMenu(); };
    clearButton.onClick = [this] { clearReference(); };

    matchButton.onClick = [this]
    {
        // Forced: the match is recomputed even while the user listens to the reference.
        updateLoudnessMatch (true);

        if (onStateChanged)
            onStateChanged();
    };

    closeButton.onClick = [this]
    {
        if (onCloseRequested)
            onCloseRequested();
    };

    waveform.setMessage (dropMessage);
    waveform.onBrowseRequested = [this] { browseForReferenceFile (*this); };
    // Only whether the change is final matters here; the loop itself is read back from the
    // waveform when it is rendered.
    waveform.onLoopChanged = [this] (double, double, bool final) { onLoopChanged (final); };

    updateFileLabel();
    // From here on timerCallback polls the loader and the player.
    startTimer (timerIntervalMs);
}

ReferencePanel::~ReferencePanel()
{
    // The timer stops first so no callback runs against a half-destroyed panel; the player is held
    // by reference, so its loop is dropped and playback stopped.
    stopTimer();
    player.clear();
    player.playing.store (false, std::memory_order_relaxed);
    hintHandle.reset();
    fileChooser.reset();
}

void ReferencePanel::applyAccents()
{
    for (auto* button : { &sidechainButton, &fileButton, &matchButton })
        button->accent = Theme::interactiveBlue;

    for (auto* pill : { &filePill, &clearButton, &closeButton })
        pill->accent = Theme::interactiveBlue;

    playButton.accent = Theme::accentGreen;
}

void ReferencePanel::lookAndFeelChanged()
{
    // The editor announces theme and text-scale changes this way: new accents, new widths.
    applyAccents();
    resized();
    repaint();
}

//==============================================================================
void ReferencePanel::setHintManager (HintManager* manager)
{
    hintManager = manager;
    // Removing first keeps repeated calls from registering twice; listening to children too lets
    // mouseEnter tell the hovered child apart.
    removeMouseListener (this);
    addMouseListener (this, true);
}

void ReferencePanel::loadFile (const juce::String& path)
{
    // The path is kept even when it cannot be opened, so the label still names it.
    filePath = path;
    analysis.reset();

    // A path restored from a host state or preset may be anything: only an absolute path to a
    // regular file is opened (a FIFO would block the loader for ever).
    const auto missing = ! isRegularFile (path);
    const auto supported = ! missing && isSupportedReferenceFile (path);

    // The loader is cleared before the player so no loop from the previous file arrives after the
    // player lets go of its own.
    loader.clear();
    player.clear();
    matchOffsetDb = 0.0f;
    // The timer redoes the match once the new file's loudness has reached the player; until then
    // only the user trim is heard.
    matchRefreshPending = true;
    player.trimDb.store (userTrimDb, std::memory_order_relaxed);

    waveform.setOverview ({}, {}, 0.0);
    waveform.setPlayhead (-1.0);

    if (onFileReadyChanged)
        onFileReadyChanged (false);

    if (missing)
    {
        // An empty path shows the drop prompt; any other missing file shows the loader's not-found
        // text.
        waveform.setMessage (path.isNotEmpty() ? ReferenceFileLoader::notFoundText : dropMessage);
    }
    else if (! supported)
    {
        waveform.setMessage (ReferenceFileLoader::unreadableText);
    }
    else
    {
        waveform.setMessage ("Reading...");
        // Only readable, supported files are posted, recorded as recent and have their folder
        // remembered for the next browse.
        loader.loadFile (path);
        addRecentReferenceFile (path);

        ScopedSettings settings;

        if (settings)
        {
            settings->setValue ("refBrowseDir", folderOf (path));
            settings->saveIfNeeded();
        }
    }

    updateFileLabel();
    resized();
    repaint();

    if (onStateChanged)
        onStateChanged();
}

void ReferencePanel::clearReference()
{
    // Unlike loadFile, playback is stopped and no match refresh waits, since nothing is left to
    // play or match.
    restoredFileLoad = false;
    filePath.clear();
    analysis.reset();

    loader.clear();
    player.clear();
    player.playing.store (false, std::memory_order_relaxed);
    matchOffsetDb = 0.0f;
    matchRefreshPending = false;
    player.trimDb.store (userTrimDb, std::memory_order_relaxed);

    showToggle (playButton, false);
    updatePlayIcon();

    resetWaveform (dropMessage);

    if (onFileReadyChanged)
        onFileReadyChanged (false);

    updateFileLabel();
    resized();
    repaint();

    if (onStateChanged)
        onStateChanged();
}

// Empties the drawn overview, hides the playhead and shows the given text in its place.
void ReferencePanel::resetWaveform (const juce::String& text)
{
    waveform.setOverview ({}, {}, 0.0);
    waveform.setPlayhead (-1.0);
    waveform.setMessage (text);
}

// Sets the button, its icon and the player together, without running the button's own click
// handler.
void ReferencePanel::setPlaying (bool shouldPlay)
{
    showToggle (playButton, shouldPlay);
    updatePlayIcon();
    player.playing.store (shouldPlay, std::memory_order_relaxed);
}

void ReferencePanel::setTrimDb (float dB)
{
    // A non-finite value becomes 0, then the clamp applies: 20 gives 12, and -30 gives -12.
    userTrimDb = juce::jlimit (-maxTrimDb, maxTrimDb, std::isfinite (dB) ? dB : 0.0f);
    player.trimDb.store (userTrimDb + matchOffsetDb, std::memory_order_relaxed);
    repaint();
}

void ReferencePanel::setMatchEnabled (bool shouldMatch)
{
    showToggle (matchButton, shouldMatch);
    updateLoudnessMatch (true);
}

void ReferencePanel::setLoopRegion (double start, double end)
{
    // Taken as given; before a file is ready, collectAnalysis fits this loop to the file's
    // duration when the analysis arrives.
    waveform.setLoopUnchecked (start, end);

    if (isFileReady())
        requestLoopRender();
}

void ReferencePanel::setSourceState (ReferenceSource source, bool sidechainAvailable)
{
    sidechainButton.setEnabled (true);
    // Sidechain shows as chosen only when a sidechain is also available.
    showToggle (sidechainButton, source == ReferenceSource::Sidechain && sidechainAvailable);
    showToggle (fileButton, source == ReferenceSource::File);
    sidechainButton.setEnabled (sidechainAvailable);
}

void ReferencePanel::updateLoudnessMatch (bool forced)
{
    if (matchButton.getToggleState())
    {
        const auto reference = player.loudnessLufs.load (std::memory_order_relaxed);
        const auto mix = lufsSource.getIntegratedLufs();

        // With either level at or below silence the previous offset and trim stay as they are.
        if (reference <= ReferencePlayer::silenceDb || mix <= ReferencePlayer::silenceDb)
            return;

        // While the user listens to the reference, the mix meter measures the reference itself.
        if (! forced && isListening && isListening())
            return;

        // Example: mix -14 LUFS and reference -9 give -5 dB; mix -40 and reference -8 give -32,
        // clamped to -24.
        matchOffsetDb = juce::jlimit (-maxMatchDb, maxMatchDb, mix - reference);
    }
    else
    {
        // With matching off only the user trim is heard.
        matchOffsetDb = 0.0f;
    }

    player.trimDb.store (matchOffsetDb + userTrimDb, std::memory_order_relaxed);
    repaint();
}

void ReferencePanel::requestLoopRender()
{
    if (! isFileReady())
        return;

    // Without a host-rate callback the rate is 0, which asks the loader to render at the file's
    // own rate.
    const auto rate = getHostSampleRate ? getHostSampleRate() : 0.0;
    loader.requestLoop (waveform.getLoopStart(), waveform.getLoopEnd(), rate);
}

//==============================================================================
void ReferencePanel::onLoopChanged (bool final)
{
    // The end of a gesture renders at once and cancels any pending delayed render.
    if (final)
    {
        loopRenderCountdown = 0;
        requestLoopRender();
    }
    else
    {
        // Each further change during a drag restarts the countdown, so rendering waits for a pause
        // of loopRenderDelayTicks ticks.
        loopRenderCountdown = loopRenderDelayTicks;
    }

    if (onStateChanged)
        onStateChanged();
}

void ReferencePanel::timerCallback()
{
    collectAnalysis();

    // A finished loop is taken from the loader and handed to the player here, on the message
    // thread.
    auto loop = loader.takeLoopBuffer();
    player.freeRetired();

    if (loop != nullptr)
        player.setBuffer (std::move (loop));

    // The match of a new file waits for its loudness to reach the player and, while the user
    // listens to the reference, for the mix to be heard again: until then the mix meter
    // measures the reference.
    if (matchRefreshPending && player.hasBuffer.load (std::memory_order_relaxed) > 0 && ! (isListening && isListening()))
    {
        matchRefreshPending = false;
        updateLoudnessMatch (true);
    }

    // Reaching zero on this tick fires the delayed render once; zero itself means nothing is
    // pending.
    if (loopRenderCountdown > 0 && --loopRenderCountdown == 0)
        requestLoopRender();

    // The playhead is drawn only while a ready file plays; -1 hides it.
    if (isFileReady() && player.playing.load (std::memory_order_relaxed))
        waveform.setPlayhead (player.getPlayPositionSeconds());
    else
        waveform.setPlayhead (-1.0);

    // The periodic update is unforced, so it leaves the offset alone while the user listens to the
    // reference.
    if (--matchCountdown <= 0)
    {
        matchCountdown = matchIntervalTicks;
        updateLoudnessMatch (false);
    }
}

void ReferencePanel::collectAnalysis()
{
    ReferenceAnalysis taken;

    if (! loader.takeAnalysis (taken))
        return;

    // A valid analysis replaces the panel's copy, fits the loop to the file and asks for its
    // render and a fresh match.
    if (taken.valid)
    {
        analysis = std::move (taken);
        const auto d = analysis.durationSeconds;
        const auto s0 = waveform.getLoopStart();
        const auto e0 = waveform.getLoopEnd();
        const auto minLength = std::min (d, 1.0);
        const auto maxLength = std::min (d, ReferenceWaveform::maxLoopSeconds);
        // A loop of at least min(d, 1) seconds keeps its length, capped at min(d, maxLoopSeconds);
        // a shorter one becomes min(d, 20) seconds. Example: d = 120 and a loop from -1 to -1 give
        // length 20.
        const auto length = e0 - s0 >= minLength ? std::min (maxLength, e0 - s0) : std::min (d, 20.0);
        // A negative start becomes 0; otherwise the start is pulled back to end the loop by d. The
        // example above gives 0 to 20.
        const auto start = s0 < 0.0 ? 0.0 : std::min (d - length, s0);

        waveform.setOverview (analysis.overviewMin, analysis.overviewMax, d);
        waveform.setLoopUnchecked (start, start + length);

        requestLoopRender();
        updateLoudnessMatch (true);

        if (onFileReadyChanged)
            onFileReadyChanged (true);
    }
    else
    {
        // A file can also fail after its analysis, when its loop is rendered: what plays and
        // what is drawn of it go too.
        analysis.reset();
        player.clear();
        // A failure without its own text is shown as not found.
        resetWaveform (taken.error.isNotEmpty() ? taken.error : juce::String (ReferenceFileLoader::notFoundText));

        if (onFileReadyChanged)
            onFileReadyChanged (false);
    }

    updateFileLabel();
    resized();
    repaint();
}

//==============================================================================
void ReferencePanel::updateFileLabel()
{
    juce::String text ("No reference file");

    if (filePath.isNotEmpty())
    {
        text = fileNameOf (filePath);

        // Example: a 25-character name becomes its first 19 characters plus "...", 22 in all.
        if (text.length() >= maxLabelLength)
            text = text.substring (0, shortLabelLength) + "...";
    }

    // The text is set only when it changes.
    if (filePill.getButtonText() != text)
        filePill.setButtonText (text);

    filePill.repaint();
    clearButton.setVisible (filePath.isNotEmpty());
    // Playing and matching need a finished analysis, not just a path.
    playButton.setEnabled (isFileReady());
    matchButton.setEnabled (isFileReady());
}

void ReferencePanel::updatePlayIcon()
{
    playButton.setIcon (playButton.getToggleState() ? stopIcon : stripPlayIcon);
}

void ReferencePanel::showRecentFilesMenu()
{
    const auto recent = loadRecentReferenceFiles();
    juce::PopupMenu menu;
    menu.addItem (openFileItem, "Open File...");

    if (! recent.isEmpty())
    {
        menu.addSeparator();

        // Entries show file names only; the full paths stay in the captured list.
        for (int i = 0; i < recent.size(); ++i)
            menu.addItem (firstRecentItem + i, fileNameOf (recent[i]));
    }

    // The menu may outlive the panel: the handler checks that it is still there.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&filePill),
                        [safe = juce::Component::SafePointer<ReferencePanel> (this), recent] (int result)
                        {
                            if (safe == nullptr)
                                return;

                            if (result == openFileItem)
                            {
                                browseForReferenceFile (*safe);
                            }
                            else if (result >= firstRecentItem && result < firstRecentItem + recent.size())
                            {
                                safe->restoredFileLoad = false;
                                safe->loadFile (recent[result - firstRecentItem]);
                            }
                        });
}

void browseForReferenceFile (ReferencePanel& panel)
{
    juce::File folder;

    {
        ScopedSettings settings;

        if (settings)
        {
            const auto stored = settings->getValue ("refBrowseDir", {});

            // A stored folder is used only when it is absolute and still a directory; otherwise
            // browsing starts in the user's music folder.
            if (juce::File::isAbsolutePath (stored) && juce::File (stored).isDirectory())
                folder = juce::File (stored);
        }
    }

    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    // The panel holds the chooser so it stays alive while its dialog is open; a later browse
    // replaces it.
    panel.fileChooser = std::make_unique<juce::FileChooser> ("Open File...", folder, referenceFilePatterns);
    panel.fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [safe = juce::Component::SafePointer<ReferencePanel> (&panel)] (const juce::FileChooser& chooser)
                                    {
                                        const auto chosen = chooser.getResult();

                                        // A cancelled dialog returns an empty File, which ends
                                        // here.
                                        if (safe == nullptr || chosen == juce::File() || ! chosen.existsAsFile())
                                            return;

                                        safe->restoredFileLoad = false;
                                        safe->loadFile (chosen.getFullPathName());
                                    });
}

//==============================================================================
juce::Rectangle<int> ReferencePanel::trimArea() const
{
    // A 56 px readout ending 68 px from the right edge, within the gaps resized leaves after the
    // match button.
    return { getWidth() - 124, 0, 56, getHeight() };
}

void ReferencePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::windowBackground));
    g.setColour (juce::Colour (Theme::border));
    g.fillRect (0, 0, getWidth(), 1);

    g.setColour (juce::Colour (isFileReady() ? Theme::text : Theme::mutedText));
    g.setFont (Typography::monoFont (12.0f * Theme::textScale));
    // The heard trim, user plus match, with one decimal; muted until a file is ready.
    g.drawText (juce::String (userTrimDb + matchOffsetDb, 1) + " dB", trimArea(),
                juce::Justification::centredRight, true);
}

void ReferencePanel::resized()
{
    using Item = juce::FlexItem;

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.alignItems = juce::FlexBox::AlignItems::center;

    // Fixed-width items and empty gaps, all as tall as the strip.
    auto add = [&row] (juce::Component& c, float width) { row.items.add (Item (c).withWidth (width).withHeight ((float) stripItemHeight)); };
    auto gap = [&row] (float width) { row.items.add (Item().withWidth (width).withHeight ((float) stripItemHeight)); };

    add (sidechainButton, (float) sidechainButton.getIdealWidth());
    add (fileButton, (float) fileButton.getIdealWidth());
    gap (8.0f);
    add (firstDivider, 12.0f);
    gap (8.0f);
    add (playButton, (float) playButton.getIdealWidth());
    gap (8.0f);
    add (filePill, (float) filePill.getIdealWidth());

    if (clearButton.isVisible())
    {
        gap (8.0f);
        add (clearButton, (float) clearButton.getIdealWidth());
    }

    gap (8.0f);
    // The waveform takes whatever width the fixed items leave.
    row.items.add (Item (waveform).withFlex (1.0f).withHeight ((float) stripItemHeight));
    gap (8.0f);
    add (matchButton, (float) matchButton.getIdealWidth());
    // The 64 and 8 px gaps hold the trim readout drawn by paint.
    gap (64.0f);
    gap (8.0f);
    add (secondDivider, 12.0f);
    gap (8.0f);
    add (closeButton, 28.0f);

    // 12 px margins on each side; a panel narrower than 24 px lays out at zero width.
    row.performLayout (juce::Rectangle<float> (12.0f, 0.0f, (float) std::max (0, getWidth() - 24), (float) getHeight()));
}

//==============================================================================
void ReferencePanel::mouseEnter (const juce::MouseEvent& e)
{
    if (hintManager == nullptr)
        return;

    // The panel listens to its children, so the hovered child is told by the event's component.
    const auto* c = e.eventComponent;
    juce::String gesture ("CLICK"), text;

    if (c == &waveform)
    {
        if (isFileReady())
        {
            gesture = "DRAG";
            text = "Move loop  |  Edges resize  |  Click sets start";
        }
        else
        {
            text = "Browse for a reference file";
        }
    }
    else if (c == &sidechainButton) text = "Compare against the host sidechain";
    else if (c == &fileButton)      text = "Compare against a reference file";
    else if (c == &closeButton)     { gesture = "CLICK | KEY B"; text = "Hide the reference panel"; }
    else if (c == &filePill)        text = "Open a reference file  |  Recent files";
    else if (c == &clearButton)     text = "Clear the reference file";
    else if (c == &matchButton)     text = "Match reference loudness to your mix";
    else if (c == &playButton)      text = "Roll the reference  |  R hears it";
    else
    {
        // The panel's own area and the dividers, where the trim is dragged and files are dropped.
        gesture = "DRAG";
        text = "Reference trim  |  Drop a file to load";
    }

    // Replacing the handle drops the hint of the previously hovered part.
    hintHandle = hintManager->push (HintManager::HintContent { gesture, text }, HintManager::hoverPriority);
}

void ReferencePanel::mouseExit (const juce::MouseEvent&)
{
    hintHandle.reset();
}

void ReferencePanel::mouseDown (const juce::MouseEvent& e)
{
    // Only presses on the panel itself, not on its children, can start a trim drag.
    if (e.eventComponent != this)
        return;

    const auto area = trimArea();

    if (e.x >= area.getX() && e.x < area.getRight() && e.y >= 0 && e.y < getHeight())
    {
        trimDragStartDb = userTrimDb;
        trimDragging = true;
    }
}

void ReferencePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! trimDragging)
        return;

    // 0.1 dB per whole pixel, upward raising it: dragging up 30 px from a 2 dB start gives 5 dB,
    // clamped by setTrimDb.
    const auto dy = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    setTrimDb (trimDragStartDb - 0.1f * dy);
}

void ReferencePanel::mouseUp (const juce::MouseEvent&)
{
    if (! trimDragging)
        return;

    // The state is reported once at the end of the drag, not on every move.
    trimDragging = false;

    if (onStateChanged)
        onStateChanged();
}
