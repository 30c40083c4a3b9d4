/*
 * Tests the header's preset menu and save dialog against a real processor and preset manager,
 * checking the files written, the pill text on the preset button and the analytics events that
 * reach a local HTTP server. The fixture points analytics at that server, which answers each
 * request with 204. It wires the header's load callback and a save callback the same way the
 * editor's bindings do. eventsAfterMarker queues one last event and polls the server until that
 * event arrives, so every earlier event has been counted. Tests that open an alert box skip
 * without a display and close the box with closeModalBoxes.
 */
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"

#include "../services/LocalHttpServer.h"
#include "../services/ServiceTestSettings.h"

#include "core/TessaronAudioProcessor.h"
#include "editor/HeaderBar.h"
#include "editor/PresetDialogs.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using tessaron::test::LocalHttpServer;
using tessaron::test::setSetting;

namespace
{
    // The editor's bindings: refresh the pill, then offer the usage event.
    struct PresetMenuTest : ::testing::Test
    {
        // The analytics settings are written before the processor is built, because the
        // constructor body waits for the processor's first request to reach this server.
        PresetMenuTest()
        {
            // A 204 reply is given to every request, so each event post counts as delivered.
            LocalHttpServer::Response accepted;
            accepted.status = 204;
            server.respondWith (accepted);
            setSetting ("analyticsBaseUrl", server.baseUrl());
            setSetting ("analyticsMeasurementId", "G-TEST12345X");
            setSetting ("analyticsApiSecret", "s3cr3t-Value_0123456789");
            setSetting ("analyticsConsent", true);

            processor = std::make_unique<TessaronAudioProcessor>();
            // The preset manager works on the processor's own parameter tree, so loading a preset
            // changes the gain values the tests read back.
            presets = std::make_unique<PresetManager> (processor->parameters);
            header = std::make_unique<HeaderBar> ([] {}, [] {});
            // Header bounds are set so the header lays itself out before its pill text is checked.
            header->setBounds (0, 0, 1076, 40);
            header->setPresetManager (presets.get());

            header->onPresetLoaded = [this] (const juce::String& name) { track ("preset_loaded", name); };
            // On every save attempt the pill is refreshed, but an event is tracked only when the
            // save succeeded; a refused save therefore still updates the pill and sends nothing.
            onSaveAttempted = [this] (const juce::String& name, bool saved)
            {
                header->refreshPresetName();
                if (saved)
                    track ("preset_saved", name);
            };

            // The processor's own "plugin_loaded" marks the start of the event stream.
            EXPECT_TRUE (server.waitForRequests (1, 10000));
        }

        ~PresetMenuTest() override
        {
            // Any alert box still open is closed here, so no modal state carries over into the
            // next test.
            closeModalBoxes();
        }

        void track (const juce::String& event, const juce::String& name)
        {
            // Each event carries a single parameter, "name", which eventsAfterMarker later reads
            // back.
            AnalyticsEvent e;
            e.name = event;
            e.params.set ("name", name);
            processor->getAnalytics()->trackEvent (e);
        }

        static juce::var eventOf (const LocalHttpServer::Request& request)
        {
            // Only element 0 of the body's "events" array is read, so each request is treated as
            // holding one event.
            return juce::JSON::parse (request.body).getProperty ("events", {})[0];
        }

        /** "name:preset" of each event after "plugin_loaded", once a final marker has arrived
            (events leave the queue in order). */
        juce::String eventsAfterMarker()
        {
            // The marker is queued last; since events leave the queue in order, its arrival shows
            // that all earlier events have been sent.
            track ("marker", "end");
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            juce::StringArray names;

            // The loop stops when the marker is seen or when 10 seconds have passed; after a
            // timeout the result holds whatever had arrived by then.
            for (bool seenMarker = false; ! seenMarker && juce::Time::getMillisecondCounter() < deadline;)
            {
                juce::Thread::sleep (10);
                // The list is rebuilt from the server's full request list on each pass, so no
                // event is counted twice.
                names.clear();

                for (const auto& request : server.requests())
                {
                    const auto event = eventOf (request);
                    const auto name = event.getProperty ("name", {}).toString();
                    seenMarker = seenMarker || name == "marker";
                    // For example, a "preset_saved" event with name "Master Bus" becomes
                    // "preset_saved:Master Bus"; the start and end events are left out.
                    if (name != "plugin_loaded" && name != "marker")
                        names.add (name + ":" + event.getProperty ("params", {}).getProperty ("name", {}).toString());
                }
            }
            // The result is an empty string when only the excluded events arrived.
            return names.joinIntoString (",");
        }

        static juce::AlertWindow* modalAlert()
        {
            uitest::waitFor ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
            // The cast returns nullptr when the modal component is not an AlertWindow, and the
            // callers ASSERT against that.
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }

        static juce::String messageOf (juce::AlertWindow* box)
        {
            // Strips the title and ". " from the front: a box named "Preset Not Saved" whose
            // description starts with "Preset Not Saved. " yields only the text that follows; if
            // the prefix is missing, the result is empty.
            return box->getDescription().fromFirstOccurrenceOf (box->getName() + ". ", false, false);
        }

        static void closeModalBoxes()
        {
            // This is a loop because another modal component can become current once one closes;
            // pumping messages lets each close finish.
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
            {
                modal->exitModalState (0);
                uitest::pumpMessages (50);
            }
        }

        void setGain (float normalised)
        {
            // The value is normalised to 0..1 and listeners are notified, which is what later
            // makes the pill show the modified mark.
            processor->parameters.getParameter ("gain")->setValueNotifyingHost (normalised);
        }

        // Declared first, so the temporary home exists before the server and processor are built
        // and is destroyed after them.
        tessaron::test::TempHome home;
        LocalHttpServer server;
        std::unique_ptr<TessaronAudioProcessor> processor;
        std::unique_ptr<PresetManager> presets;
        // Members are destroyed in reverse order, so the header, which holds a raw pointer to the
        // preset manager, goes before it.
        std::unique_ptr<HeaderBar> header;
        std::function<void (const juce::String&, bool)> onSaveAttempted;
    };
}

TEST_F (PresetMenuTest, UnsafeNameWritesNothingWarnsAndSendsNoEvent)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // "../x" is rejected by the name check, so the call returns false.
    EXPECT_FALSE (savePresetFromDialog (header.get(), *presets, "../x", onSaveAttempted));

    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    // The box shows exactly the message that checkPresetName returns for the same name.
    EXPECT_EQ (messageOf (box), PresetManager::checkPresetName ("../x"));
    EXPECT_TRUE (messageOf (box).isNotEmpty());
    closeModalBoxes();

    // A name starting with "../" would resolve one folder up, so both the preset folder and its
    // parent are checked for a file.
    EXPECT_FALSE (home.home().getChildFile (".config/OrvelAudio/Tessaron/x.xml").exists());
    EXPECT_FALSE (home.home().getChildFile (".config/OrvelAudio/x.xml").exists());
    EXPECT_TRUE (presets->getPresetList().isEmpty());
    EXPECT_EQ (presets->currentPresetName, "Init");
    EXPECT_EQ (eventsAfterMarker(), "");
}

// "Init" is the defaults: a file saved under that name would show twice in the menu and could
// never be deleted from it. One already in the folder still loads.
TEST_F (PresetMenuTest, InitInAnyCaseIsRefusedAsANewNameAndAnInitFileStillLoads)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The gain is changed first, so the pill carries the modified mark while the saves are
    // refused.
    setGain (0.8f);
    // Surrounding spaces and any mix of letter case are all refused the same way.
    for (const auto* typed : { "Init", " init ", "INIT" })
    {
        SCOPED_TRACE (typed);
        EXPECT_FALSE (savePresetFromDialog (header.get(), *presets, typed, onSaveAttempted));

        auto* box = modalAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Preset Not Saved");
        EXPECT_EQ (messageOf (box), "Preset names cannot be Init");
        closeModalBoxes();
    }
    EXPECT_TRUE (presets->getPresetList().isEmpty());
    // Nothing was saved, so the pill keeps its modified mark.
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Init*");
    EXPECT_EQ (eventsAfterMarker(), "");

    // The file is written straight into the folder, bypassing the name check, to show that loading
    // still works.
    auto file = presets->getPresetFolder().getChildFile ("Init.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<Preset><Parameters><PARAM id=\"gain\" value=\"-7\"/></Parameters></Preset>"));
    ASSERT_EQ (presets->getPresetList().size(), 1);
    EXPECT_TRUE (presets->loadPreset (presets->getPresetList()[0]));
    // The raw value is the denormalised gain, so the file's "-7" is read back directly.
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("gain")->load(), -7.0f, 1e-4f);
}

// The warning's icon lies inside the box, left of the title and about as tall as it.
TEST_F (PresetMenuTest, WarningIconSitsInsideTheBoxBesideTheTitle)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    showPresetWarning (header.get(), "Preset Not Saved", presetSaveFailureMessage ("../x"));
    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    const auto image = uitest::render (*box);
    uitest::savePng (image, "preset-warning", 2);

    // Whatever is drawn left of the text, off the box's background and its outline ring.
    const juce::Colour background (box->findColour (juce::AlertWindow::backgroundColourId));
    // The scan starts 3 px in, past the outline ring, and stops at x 80, where the text begins.
    const auto textLeft = 80, ring = 3;
    juce::Rectangle<int> icon;
    int iconPixels = 0;

    // Only the top half is scanned, since the icon is expected near the title.
    for (int y = ring; y < image.getHeight() / 2; ++y)
        for (int x = ring; x < textLeft; ++x)
            if (! uitest::near (image.getPixelAt (x, y), background, 8))
            {
                // The first pixel that differs from the background starts the rectangle; each
                // later one grows it, and iconPixels counts them all.
                icon = iconPixels++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });
            }

    const auto titleHeight = box->getLookAndFeel().getAlertWindowTitleFont().getHeight();
    // The test needs more than 50 such pixels, so stray antialiasing alone cannot pass as an icon.
    ASSERT_GT (iconPixels, 50);
    EXPECT_GE (icon.getX(), 8) << icon.toString();
    EXPECT_GE (icon.getY(), 8) << icon.toString();
    EXPECT_LE (icon.getRight(), textLeft - 8) << icon.toString();
    // The icon's height must be between 0.8 and 1.5 times the title font height.
    EXPECT_LE ((float) icon.getHeight(), titleHeight * 1.5f) << icon.toString();
    EXPECT_GE ((float) icon.getHeight(), titleHeight * 0.8f) << icon.toString();
    // Level with the title, which starts 30 px down.
    EXPECT_NEAR ((float) icon.getCentreY(), 30.0f + titleHeight * 0.5f, titleHeight * 0.5f) << icon.toString();

    closeModalBoxes();
}

TEST_F (PresetMenuTest, BlankNameClosesWithoutSavingOrEvent)
{
    bool attempted = false;
    // A name of spaces only returns false before the callback runs, so no box opens and the test
    // needs no display.
    EXPECT_FALSE (savePresetFromDialog (header.get(), *presets, "   ", [&] (auto&, bool) { attempted = true; }));
    EXPECT_FALSE (attempted);
    EXPECT_TRUE (presets->getPresetList().isEmpty());
}

TEST_F (PresetMenuTest, GoodSaveWritesTheFileClearsTheMarkAndSendsOneEvent)
{
    setGain (0.8f);
    header->refreshPresetName();
    // The pill shows the modified mark only after refreshPresetName is called.
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Init*") << "a parameter change marks the pill at the next refresh";

    // Surrounding spaces are trimmed, giving the file "Master Bus.xml".
    EXPECT_TRUE (savePresetFromDialog (header.get(), *presets, "  Master Bus ", onSaveAttempted));
    EXPECT_TRUE (presets->getPresetFolder().getChildFile ("Master Bus.xml").existsAsFile());
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Master Bus");
    EXPECT_EQ (eventsAfterMarker(), "preset_saved:Master Bus");

    // Saving again under the same name overwrites the file: it is listed once.
    EXPECT_TRUE (savePresetFromDialog (header.get(), *presets, "Master Bus", onSaveAttempted));
    // Saving again under the same name replaces the file rather than adding an entry.
    EXPECT_EQ (presets->getPresetList().size(), 1);
}

TEST_F (PresetMenuTest, FileRemovedAfterTheMenuOpenedChangesNothingAndSendsNoEvent)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // "Bright" is saved last, so it is the current preset.
    ASSERT_TRUE (presets->savePreset ("Warm"));
    setGain (0.9f);
    ASSERT_TRUE (presets->savePreset ("Bright"));
    header->refreshPresetName();

    const auto shown = presets->getPresetList();
    ASSERT_EQ (shown.size(), 2);
    // In this list "Warm" is second, and its file is deleted after the list was taken.
    ASSERT_EQ (shown[1].name, "Warm");
    juce::File (shown[1].filePath).deleteFile();

    const auto gainBefore = processor->parameters.getParameter ("gain")->getValue();
    // Id 101 is 100 plus list index 1; the stale list is passed, so the handler tries to read the
    // deleted file.
    header->handlePresetMenuResult (101, shown);

    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (messageOf (box).contains ("could not be read"));
    closeModalBoxes();

    EXPECT_EQ (presets->currentPresetName, "Bright");
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Bright");
    // A failed load leaves the parameters untouched.
    EXPECT_FLOAT_EQ (processor->parameters.getParameter ("gain")->getValue(), gainBefore);
    EXPECT_EQ (eventsAfterMarker(), "");
}

// A readable preset loads what it holds: one without parameters, or under another root,
// shows no failure, takes the name and sends the event; only an unreadable one warns.
TEST_F (PresetMenuTest, PresetsWithoutParametersOrUnderAnotherRootLoadWithoutAWarning)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    setGain (0.3f);
    ASSERT_TRUE (presets->savePreset ("Quiet"));
    const auto folder = presets->getPresetFolder();
    // Layout has no Parameters element, Other uses a different root element, and Broken is
    // unclosed XML.
    folder.getChildFile ("Layout.xml").replaceWithText ("<Preset><Display viewMode=\"2\"/></Preset>");
    folder.getChildFile ("Other.xml").replaceWithText ("<Other><Parameters><PARAM id=\"gain\" value=\"-12\"/></Parameters></Other>");
    folder.getChildFile ("Broken.xml").replaceWithText ("<Preset><Parameters>");

    const auto shown = presets->getPresetList();
    // Four entries: the three files written here plus "Quiet".
    ASSERT_EQ (shown.size(), 4);
    const auto indexOf = [&shown] (const juce::String& name)
    {
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].name == name)
                return 100 + i;
        return -1;
    };

    const auto gain = [this] { return processor->parameters.getParameter ("gain")->getValue(); };
    const auto gainBefore = gain();

    header->handlePresetMenuResult (indexOf ("Layout"), shown);
    // Messages are pumped so that any asynchronous failure box would have appeared by now.
    uitest::pumpMessages (200);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no failure shown";
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Layout");
    EXPECT_FLOAT_EQ (gain(), gainBefore) << "no parameters in the file";

    header->handlePresetMenuResult (indexOf ("Other"), shown);
    uitest::pumpMessages (200);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Other");
    // The gain is read from the file even though the root element is not Preset.
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("gain")->load(), -12.0f, 1e-4f);

    header->handlePresetMenuResult (indexOf ("Broken"), shown);
    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Preset Not Loaded");
    closeModalBoxes();
    // The failed load leaves the pill on the last preset that loaded.
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Other");

    // The broken file sends no event.
    EXPECT_EQ (eventsAfterMarker(), "preset_loaded:Layout,preset_loaded:Other");
}

TEST_F (PresetMenuTest, LoadAndInitSendPresetLoaded)
{
    setGain (0.3f);
    ASSERT_TRUE (presets->savePreset ("Quiet"));
    setGain (0.9f);
    header->refreshPresetName();
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Quiet*");

    // Id 100 is the first entry, Quiet, so the gain returns to its saved 0.3.
    header->handlePresetMenuResult (100, presets->getPresetList());
    EXPECT_NEAR (processor->parameters.getParameter ("gain")->getValue(), 0.3f, 1e-4f);
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Quiet");

    // Id 1 resets to Init and sends a "preset_loaded" event named Init.
    header->handlePresetMenuResult (1, presets->getPresetList());
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Init");

    // Id 0, and 107 (an index past the one-entry list), send no event, as the expected string
    // shows.
    header->handlePresetMenuResult (0, presets->getPresetList());
    header->handlePresetMenuResult (107, presets->getPresetList());
    EXPECT_EQ (eventsAfterMarker(), "preset_loaded:Quiet,preset_loaded:Init");
}

TEST_F (PresetMenuTest, DeletingTheCurrentPresetAsksFirstAndLeavesInit)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    ASSERT_TRUE (presets->savePreset ("Old"));
    header->refreshPresetName();

    // Id 51 asks to delete the current preset, which first opens a confirmation box.
    header->handlePresetMenuResult (51, presets->getPresetList());
    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (messageOf (box), "Delete \"Old\"? This cannot be undone.");
    // Button 1 confirms the delete; the delete happens later, so the test waits until the list is
    // empty.
    box->exitModalState (1);
    uitest::waitFor ([this] { return presets->getPresetList().isEmpty(); });

    EXPECT_TRUE (presets->getPresetList().isEmpty());
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Init");

    // A current name without a file shows no box.
    presets->setCurrentPresetName ("Gone");
    header->handlePresetMenuResult (51, presets->getPresetList());
    uitest::pumpMessages (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (PresetMenuTest, SaveDialogStartsEmptyForInitAndSavesOnButtonOne)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // With Init current, the name field starts empty.
    showSavePresetDialog (*header, *presets, onSaveAttempted);
    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getTextEditorContents ("name"), "");
    box->getTextEditor ("name")->setText ("Club");
    // Button 1 saves under the typed name.
    box->exitModalState (1);
    uitest::waitFor ([this] { return presets->currentPresetName == "Club"; });

    EXPECT_TRUE (presets->getPresetFolder().getChildFile ("Club.xml").existsAsFile());
    EXPECT_EQ (header->getPresetButton().getButtonText(), "Club");

    showSavePresetDialog (*header, *presets, onSaveAttempted);
    box = modalAlert();
    ASSERT_NE (box, nullptr);
    // The field now starts with the current name; button 0 cancels, so only one "preset_saved"
    // event is sent.
    EXPECT_EQ (box->getTextEditorContents ("name"), "Club");
    box->exitModalState (0);
    uitest::pumpMessages (100);

    EXPECT_EQ (eventsAfterMarker(), "preset_saved:Club");
}
