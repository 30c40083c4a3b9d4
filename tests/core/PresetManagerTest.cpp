/*
 * Exercises the preset manager against a real processor's parameter tree, inside a temporary home
 * so preset files land in a throwaway configuration folder. The fixture stands in for the editor:
 * the value tree `shown` is what the manager reads through getDisplayState and writes through
 * applyDisplayState, and a counter records each onParametersLoaded call. Tests write preset XML by
 * hand into the preset folder, load it through PresetInfo entries built the way list entries are,
 * and then check the parameters, the shown tree, the current name and the modified mark. A refused
 * load is expected to leave all four as they were.
 */
#include "core/DisplayStateKeys.h"
#include "core/ParameterIds.h"
#include "core/PresetManager.h"
#include "core/TessaronAudioProcessor.h"
#include "core/UserFolders.h"
#include "StoredNumberTexts.h"
#include "support/HostileXml.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace
{
    // Members are built in declaration order, so the temporary home exists before the manager
    // makes its preset folder, and the processor exists before the manager takes its parameter
    // tree.
    struct PresetFixture : testing::Test
    {
        tessaron::test::TempHome home;
        TessaronAudioProcessor processor;
        PresetManager presets { processor.parameters };
        // Tests change this tree directly to play a user changing the editor.
        juce::ValueTree shown { DisplayStateKeys::createDefaultState() }; // what the "editor" shows
        // Lets a test tell a load that applied parameters from one that only set the display or
        // was refused.
        int parametersLoaded = 0;

        PresetFixture()
        {
            // A copy, so the manager can change the shown tree only through applyDisplayState.
            presets.getDisplayState = [this] { return shown.createCopy(); };
            // Only properties are copied; child trees of `state` are ignored.
            presets.applyDisplayState = [this] (const juce::ValueTree& state)
            {
                // The editor keeps its current value for keys a tree lacks.
                for (int i = 0; i < state.getNumProperties(); ++i)
                    shown.setProperty (state.getPropertyName (i), state.getProperty (state.getPropertyName (i)), nullptr);
            };
            presets.onParametersLoaded = [this] { ++parametersLoaded; };
        }

        // The parameter's current plain value, e.g. decibels for gain, read from the atomic the
        // tree keeps for it.
        float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

        // Takes a plain value, converts it to 0..1 and sets it with host notification, as an
        // automation change would.
        void set (const char* id, float plain)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        // Replaces any earlier file of that name and returns the file.
        juce::File writePreset (const juce::String& name, const juce::String& text)
        {
            auto file = presets.getPresetFolder().getChildFile (name + ".xml");
            file.replaceWithText (text);
            return file;
        }

        // Builds the entry the preset list would hold for that name, whether or not the file
        // exists, so loads and deletes can be aimed at any name.
        PresetManager::PresetInfo info (const juce::String& name)
        {
            return { name, presets.getPresetFolder().getChildFile (name + ".xml").getFullPathName() };
        }
    };
}

// The folder sits under the temporary home's configuration directory, and a fresh manager starts
// under the name "Init".
TEST_F (PresetFixture, LivesInTheUsersConfigurationFolder)
{
    EXPECT_EQ (presets.getPresetFolder(), home.configHome().getChildFile ("OrvelAudio/Tessaron/Presets"));
    EXPECT_TRUE (presets.getPresetFolder().isDirectory());
    EXPECT_EQ (presets.currentPresetName, "Init");
}

TEST_F (PresetFixture, SaveListLoadAndDeleteRoundTrip)
{
    // Both values differ from their defaults, so the later load can show they came back from the
    // file.
    set (ParameterIds::gain, -9.0f);
    shown.setProperty (DisplayStateKeys::viewMode, 2, nullptr);
    // Surrounding spaces are trimmed from the stored name and from the file name alike.
    ASSERT_TRUE (presets.savePreset ("  Master Bus  "));
    EXPECT_EQ (presets.currentPresetName, "Master Bus");
    EXPECT_TRUE (presets.getPresetFolder().getChildFile ("Master Bus.xml").existsAsFile());

    const auto xml = juce::parseXML (presets.getPresetFolder().getChildFile ("Master Bus.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Preset"));
    EXPECT_NE (xml->getChildByName ("Parameters"), nullptr);
    EXPECT_NE (xml->getChildByName ("Display"), nullptr);

    ASSERT_TRUE (presets.savePreset ("b"));
    ASSERT_TRUE (presets.savePreset ("A"));
    ASSERT_TRUE (presets.savePreset ("c"));
    juce::StringArray names;
    for (const auto& p : presets.getPresetList())
        names.add (p.name);
    // The list is sorted without regard to case: a case-sensitive order would put "Master Bus"
    // between "A" and "b".
    EXPECT_EQ (names.joinIntoString (","), "A,b,c,Master Bus");

    // Moves parameter and display away from the saved values so the load has something to restore.
    set (ParameterIds::gain, 0.0f);
    shown.setProperty (DisplayStateKeys::viewMode, 0, nullptr);
    ASSERT_TRUE (presets.loadPreset (info ("Master Bus")));
    EXPECT_NEAR (value (ParameterIds::gain), -9.0f, 1e-4f);
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::viewMode), 2);
    EXPECT_EQ (parametersLoaded, 1);
    EXPECT_EQ (presets.currentPresetName, "Master Bus");
    EXPECT_FALSE (presets.isModified());

    // Deleting another preset keeps the current name; deleting the current one falls back to
    // "Init" without touching parameters, and deleting a file that is gone fails.
    EXPECT_TRUE (presets.deletePreset (info ("b")));
    EXPECT_EQ (presets.currentPresetName, "Master Bus");
    EXPECT_TRUE (presets.deletePreset (info ("Master Bus")));
    EXPECT_EQ (presets.currentPresetName, "Init");
    EXPECT_NEAR (value (ParameterIds::gain), -9.0f, 1e-4f) << "deleting touches no parameter";
    EXPECT_FALSE (presets.deletePreset (info ("Master Bus")));
}

// Refused: empty and whitespace-only names, path separators, dot names, a leading tilde, a control
// character, an absolute path, and "Init" in any case or with padding.
TEST_F (PresetFixture, RefusesBlankAndUnsafeNames)
{
    for (const auto& name : { juce::String(), juce::String ("   "), juce::String ("../escape"), juce::String ("a/b"),
                              juce::String ("a\\b"), juce::String ("."), juce::String (".."), juce::String ("~home"),
                              juce::String ("tab\there"), juce::String ("/etc/passwd"), juce::String ("Init"),
                              juce::String (" init "), juce::String ("INIT") })
    {
        EXPECT_FALSE (presets.savePreset (name)) << name;
        EXPECT_TRUE (PresetManager::checkPresetName (name).isNotEmpty()) << name;
    }
    // None of the refused names left a file or folder behind.
    EXPECT_EQ (presets.getPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (home.home().getChildFile ("escape.xml").exists());
    EXPECT_EQ (presets.currentPresetName, "Init");

    // A list entry pointing outside the folder is neither read nor deleted.
    auto outside = home.home().getChildFile ("outside.xml");
    outside.replaceWithText ("<Preset><Parameters><PARAM id=\"gain\" value=\"-20\"/></Parameters></Preset>");
    // The entry's path, not its name, decides: this one points outside the preset folder.
    EXPECT_FALSE (presets.loadPreset ({ "outside", outside.getFullPathName() }));
    EXPECT_FALSE (presets.deletePreset ({ "outside", outside.getFullPathName() }));
    EXPECT_TRUE (outside.existsAsFile());
    // Gain is still its default of 0 dB, not the -20 the outside file holds.
    EXPECT_NEAR (value (ParameterIds::gain), 0.0f, 1e-6f);
}

TEST_F (PresetFixture, MergesDisplayKeysOverDefaultsButKeepsMissingAnalysisKeys)
{
    shown.setProperty (DisplayStateKeys::fftOrder, 15, nullptr);
    shown.setProperty (DisplayStateKeys::viewMode, 2, nullptr);
    // The lowercase "display" tag is still read as the display child, since vScale takes its 3.
    writePreset ("partial", "<Preset><Parameters/><display vScale=\"3\"/></Preset>");
    ASSERT_TRUE (presets.loadPreset (info ("partial")));
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::fftOrder), 15) << "missing analysis key kept";
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::viewMode), 0) << "other missing keys return to defaults";
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::vScale), 3);
    EXPECT_FALSE (presets.isModified()) << "a fresh load is never marked modified";

    // With no display child at all, every key returns to its default, analysis keys included:
    // fftOrder drops from 15 to 13.
    writePreset ("nodisplay", "<Preset><Parameters/></Preset>");
    ASSERT_TRUE (presets.loadPreset (info ("nodisplay")));
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::fftOrder), 13);
}

TEST_F (PresetFixture, ModifiedTracking)
{
    presets.loadInitPreset();
    EXPECT_FALSE (presets.isModified());
    set (ParameterIds::gain, 0.0f);
    // Writing the value a parameter already holds counts as no change.
    EXPECT_FALSE (presets.isModified()) << "a parameter written with the value it has is no change";
    set (ParameterIds::gain, -3.0f);
    EXPECT_TRUE (presets.isModified());
    set (ParameterIds::gain, 0.0f);
    EXPECT_TRUE (presets.isModified()) << "moving back stays modified until the next load or save";

    // An empty name becomes "Init" and clears the mark.
    presets.setCurrentPresetName ({});
    EXPECT_EQ (presets.currentPresetName, "Init");
    EXPECT_FALSE (presets.isModified());
    shown.setProperty (DisplayStateKeys::infinitePeak, true, nullptr);
    EXPECT_TRUE (presets.isModified()) << "a display change shows as modified";
}

// A checkpoint gives the mark back only when every parameter is as it was then and the preset
// was neither loaded, saved nor renamed since.
TEST_F (PresetFixture, CheckpointGivesTheMarkBackWhenEveryChangeWasUndone)
{
    // `between` runs after the checkpoint; `restored` says whether restoreMark is expected to give
    // back the mark the checkpoint saw.
    struct Case { const char* what; bool markedBefore; std::function<void()> between; bool restored; };
    // In the second case the mark was already set at -6 dB, so going to -3 and back to -6 gives
    // back a set mark. In the fourth, the rename in between makes the checkpoint stale: gain ends
    // at 0 dB as at the checkpoint, yet the mark stays set.
    const Case cases[] {
        { "moved and back", false, [&] { set (ParameterIds::gain, -3.0f); set (ParameterIds::gain, 0.0f); }, true },
        { "moved and back, marked before", true, [&] { set (ParameterIds::gain, -3.0f); set (ParameterIds::gain, -6.0f); }, true },
        { "left moved", false, [&] { set (ParameterIds::gain, -3.0f); }, false },
        { "renamed between", false, [&] { set (ParameterIds::gain, -3.0f); presets.setCurrentPresetName ("x");
                                          set (ParameterIds::gain, -9.0f); set (ParameterIds::gain, 0.0f); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        presets.loadInitPreset();
        if (c.markedBefore)
            set (ParameterIds::gain, -6.0f);

        const auto checkpoint = presets.makeCheckpoint();
        c.between();
        ASSERT_TRUE (presets.isModified());
        presets.restoreMark (checkpoint);
        // A restored checkpoint yields the mark it saw; a refused one leaves the mark set.
        EXPECT_EQ (presets.isModified(), c.restored ? c.markedBefore : true);
    }
}

TEST_F (PresetFixture, DamagedFilesAreRefusedAndChangeNothing)
{
    set (ParameterIds::gain, -5.0f);
    shown.setProperty (DisplayStateKeys::viewMode, 1, nullptr);
    // This saved state is what every refused load below is compared with.
    ASSERT_TRUE (presets.savePreset ("current"));

    struct Case { const char* name; const char* text; };
    // Unparsable text, an empty file, and values that are not finite or not numbers, both in a
    // parameter and in a display key.
    for (const auto& c : { Case { "notxml", "this is not xml" },
                           Case { "empty", "" },
                           Case { "nanparam", "<Preset><Parameters><PARAM id=\"gain\" value=\"nan\"/></Parameters></Preset>" },
                           Case { "textparam", "<Preset><Parameters><PARAM id=\"gain\" value=\"loud\"/></Parameters></Preset>" },
                           Case { "infdisplay", "<Preset><Parameters/><Display refTrimDb=\"inf\"/></Preset>" },
                           Case { "textdisplay", "<Preset><Parameters/><Display fftOrder=\"big\"/></Preset>" } })
    {
        writePreset (c.name, c.text);
        EXPECT_FALSE (presets.loadPreset (info (c.name))) << c.name;
    }

    EXPECT_NEAR (value (ParameterIds::gain), -5.0f, 1e-4f);
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::viewMode), 1);
    EXPECT_EQ (presets.currentPresetName, "current");
    // No refused file reached onParametersLoaded.
    EXPECT_EQ (parametersLoaded, 0);
}

// A preset holding a text that only looks like a number is damaged, not a setting of 0.
TEST_F (PresetFixture, AStoredTextIsANumberOnlyWhenTheWholeTextIsOne)
{
    // Each entry pairs a stored text with the number it must read as, or with none when the preset
    // must be refused.
    for (const auto& c : storedNumberTexts)
    {
        SCOPED_TRACE (juce::String ("stored \"") + c.text + "\"");
        // Reset for every entry, so a refused load must leave 70 % dry/wet and a 3 dB trim.
        set (ParameterIds::dryWet, 70.0f);
        shown.setProperty (DisplayStateKeys::refTrimDb, 3.0, nullptr);
        // Saving makes "current" the name and clears the mark before the two loads.
        ASSERT_TRUE (presets.savePreset ("current"));

        for (const auto& [name, text] : { std::pair { "param", juce::String ("<Preset><Parameters><PARAM id=\"dryWet\" value=\"")
                                                                   + c.text + "\"/></Parameters></Preset>" },
                                          std::pair { "display", juce::String ("<Preset><Parameters/><Display refTrimDb=\"")
                                                                     + c.text + "\"/></Preset>" } })
        {
            SCOPED_TRACE (name);
            writePreset (name, text);
            // The load succeeds exactly when the whole text is a number.
            EXPECT_EQ (presets.loadPreset (info (name)), c.number.has_value());
        }

        // After both loads an accepted number shows in the parameter and in the display key; a
        // refused text leaves 70 and 3.0.
        EXPECT_NEAR (value (ParameterIds::dryWet), c.number ? (float) *c.number : 70.0f, 1e-4f);
        EXPECT_NEAR ((double) shown.getProperty (DisplayStateKeys::refTrimDb), c.number.value_or (3.0), 1e-9);
    }
}

// Any file that reads as XML loads what it holds, whatever its root is called: without a
// "Parameters" child it still sets the display state, the name and the baseline, and only
// the parameters stay as they were.
TEST_F (PresetFixture, AReadableFileLoadsWhatItHoldsWhateverItsRoot)
{
    using Result = PresetManager::LoadResult;
    // The expected outcome of one load: its result, then gain, viewMode and fftOrder as they read
    // afterwards.
    struct Case
    {
        const char* name;
        const char* text;
        Result result;
        float gain;      // after the load
        int viewMode;
        int fftOrder;
    };

    // Each case starts from gain -5, viewMode 1 and fftOrder 15. "otherroot" sets all three;
    // "lowercase" shows tag names match regardless of case and keeps fftOrder; "displayonly"
    // leaves gain at -5; "bareroot" has no display child and resets viewMode to 0 and fftOrder to
    // 13; "notxml" changes nothing.
    const Case cases[] = {
        { "otherroot", "<Other><Parameters><PARAM id=\"gain\" value=\"-7\"/></Parameters><Display viewMode=\"2\" fftOrder=\"11\"/></Other>",
          Result::loaded, -7.0f, 2, 11 },
        { "lowercase", "<settings><parameters><PARAM id=\"gain\" value=\"-8\"/></parameters><display viewMode=\"2\"/></settings>",
          Result::loaded, -8.0f, 2, 15 },
        { "displayonly", "<Preset><Display viewMode=\"2\"/></Preset>", Result::displayOnly, -5.0f, 2, 15 },
        { "bareroot", "<Other/>", Result::displayOnly, -5.0f, 0, 13 },
        { "notxml", "this is not xml", Result::notRead, -5.0f, 1, 15 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set (ParameterIds::gain, -5.0f);
        shown.setProperty (DisplayStateKeys::viewMode, 1, nullptr);
        shown.setProperty (DisplayStateKeys::fftOrder, 15, nullptr);
        ASSERT_TRUE (presets.savePreset ("current"));
        // Counted per case, so only this case's load shows.
        parametersLoaded = 0;

        writePreset (c.name, c.text);
        EXPECT_EQ (presets.loadPresetFile (info (c.name)), c.result);

        EXPECT_NEAR (value (ParameterIds::gain), c.gain, 1e-4f);
        EXPECT_EQ (parametersLoaded, c.result == Result::loaded ? 1 : 0);
        EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::viewMode), c.viewMode);
        EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::fftOrder), c.fftOrder);
        // Any file that was read, even one with display state only, becomes the current preset by
        // name.
        EXPECT_EQ (presets.currentPresetName, c.result == Result::notRead ? juce::String ("current") : juce::String (c.name));
        EXPECT_FALSE (presets.isModified()) << "the baseline is what was loaded";
    }

    // The plain form answers whether the parameters were applied.
    EXPECT_TRUE (presets.loadPreset (info ("otherroot")));
    // A display-only file counts as false for the plain form, yet the current name still moves to
    // it.
    EXPECT_FALSE (presets.loadPreset (info ("displayonly")));
    EXPECT_EQ (presets.currentPresetName, "displayonly");
}

TEST_F (PresetFixture, OutOfRangeDisplayValuesAreClamped)
{
    // fftOrder 40 comes back as 16; negative channelMode and refLoopStart come back as 0.
    writePreset ("wild", "<Preset><Parameters/><Display fftOrder=\"40\" channelMode=\"-2\" refLoopStart=\"-1\"/></Preset>");
    ASSERT_TRUE (presets.loadPreset (info ("wild")));
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::fftOrder), 16);
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::channelMode), 0);
    EXPECT_EQ ((double) shown.getProperty (DisplayStateKeys::refLoopStart), 0.0);
}

TEST_F (PresetFixture, APresetSavedWithTheTestSignalOnLoadsWithItOff)
{
    // Stands in for the host so the test can see how the load reports the change.
    struct HostListener final : juce::AudioProcessorListener
    {
        int testSignalChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            // Only notifications for parameter index 6 are counted; the hosted-plugin test lists
            // testSignalEnable at that position.
            if (index == 6)
                ++testSignalChanges;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;

    set (ParameterIds::testSignalEnable, 1.0f);
    ASSERT_TRUE (presets.savePreset ("calibration"));
    // Switched off again before the load, so the file holds On while the processor holds Off.
    set (ParameterIds::testSignalEnable, 0.0f);

    // Attached only around the load, so the count covers nothing else.
    processor.addListener (&host);
    ASSERT_TRUE (presets.loadPreset (info ("calibration")));
    processor.removeListener (&host);

    EXPECT_EQ (value (ParameterIds::testSignalEnable), 0.0f);
    EXPECT_GE (host.testSignalChanges, 1) << "the host was told";
}

TEST_F (PresetFixture, EntriesThatAreNotRegularFilesInsideTheFolderAreRefused)
{
    set (ParameterIds::gain, -5.0f);
    const auto folder = presets.getPresetFolder();

    // A valid preset outside the folder, reached through a link inside it.
    auto outside = home.home().getChildFile ("outside.xml");
    outside.replaceWithText ("<Preset><Parameters><PARAM id=\"gain\" value=\"-20\"/></Parameters></Preset>");
    // The link inside the folder points at the outside file; its target would set gain to -20 if
    // followed.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("linked.xml"), true));

    // A device that never ends, and a FIFO nobody writes to.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("endless.xml"), true));
    // A named pipe with owner read and write permission; mkfifo returns 0 on success.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.xml").getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto* name : { "linked", "endless", "fifo" })
        EXPECT_FALSE (presets.loadPreset (info (name))) << name;

    // None of the three entries reached the parameters.
    EXPECT_NEAR (value (ParameterIds::gain), -5.0f, 1e-4f);
    EXPECT_EQ (parametersLoaded, 0);
}

TEST_F (PresetFixture, HostileDocumentsAreRefusedWithoutReadingElsewhereOrCrashing)
{
    set (ParameterIds::gain, -5.0f);

    // Outside the preset folder; if an entity brought its text in, gain would move from -5 to -33.
    auto secret = home.home().getChildFile ("secret.txt");
    secret.replaceWithText ("-33");
    using namespace tessaron::test::hostileXml;

    struct Case { const char* name; juce::String text; };
    // An entity naming a file, an entity naming an endless device, 100000 nested elements, and a
    // display value padded by 1,100,000 characters.
    const Case cases[] = {
        { "entity", withExternalEntity (secret.getFullPathName(),
                                        "<Preset><Parameters><PARAM id=\"gain\" value=\"&x;\"/></Parameters></Preset>") },
        { "device", withExternalEntity ("/dev/zero", "<Preset><Parameters/><Display refFilePath=\"&x;\"/></Preset>") },
        { "deep", deeplyNested ("Preset", 100000) },
        { "oversized", padded ("<Preset><Parameters/><Display refFilePath=\"", 1100000, "\"/></Preset>") },
    };

    for (const auto& c : cases)
    {
        writePreset (c.name, c.text);
        EXPECT_FALSE (presets.loadPreset (info (c.name))) << c.name;
    }

    // Not UTF-8: the framework's decoder would read past the end of a cut sequence.
    for (const auto& [name, bytes] : withInvalidUtf8 ("<Preset><Parameters><PARAM id=\"gain\" value=\"-7\"/></Parameters>"
                                                      "<Display refFilePath=\"/music/", "mix.wav\"/></Preset>"))
    {
        // Each round overwrites the same file with another invalid byte sequence.
        ASSERT_TRUE (presets.getPresetFolder().getChildFile ("bytes.xml").replaceWithData (bytes.data(), bytes.size()));
        EXPECT_FALSE (presets.loadPreset (info ("bytes"))) << name;
    }

    // Gain is still -5 after every hostile file and nothing reached onParametersLoaded.
    EXPECT_NEAR (value (ParameterIds::gain), -5.0f, 1e-4f);
    EXPECT_EQ (parametersLoaded, 0);

    // Still nested, but as shallow as anything the program writes: accepted.
    writePreset ("shallow", "<Preset><Parameters><PARAM id=\"gain\" value=\"-7\"/></Parameters><Display/></Preset>");
    EXPECT_TRUE (presets.loadPreset (info ("shallow")));
    EXPECT_NEAR (value (ParameterIds::gain), -7.0f, 1e-4f);
}

TEST_F (PresetFixture, UnknownContentIsDroppedAndNotSavedAgain)
{
    // 100000 characters per place, so any unknown content kept would push the resaved file far
    // past the 8192 bytes checked below.
    const auto filler = juce::String::repeatedString ("y", 100000);
    writePreset ("stuffed", "<Preset><Parameters extra=\"" + filler + "\">"
                            "<PARAM id=\"gain\" value=\"-4\" note=\"" + filler + "\"/>"
                            "<PARAM id=\"gain\" value=\"-30\"/>"
                            "<PARAM id=\"unknownParam\" value=\"1\"/>"
                            "<Blob data=\"" + filler + "\"/></Parameters>"
                            "<Display viewMode=\"2\" strangeKey=\"" + filler + "\"><Child a=\"b\"/></Display></Preset>");
    ASSERT_TRUE (presets.loadPreset (info ("stuffed")));
    EXPECT_NEAR (value (ParameterIds::gain), -4.0f, 1e-4f) << "the first PARAM of an id counts";
    EXPECT_EQ ((int) shown.getProperty (DisplayStateKeys::viewMode), 2);
    // Unknown display keys are not merged into the editor's tree.
    EXPECT_FALSE (shown.hasProperty ("strangeKey"));

    ASSERT_TRUE (presets.savePreset ("resaved"));
    const auto saved = presets.getPresetFolder().getChildFile ("resaved.xml");
    EXPECT_LT (saved.getSize(), 8192);
    const auto text = saved.loadFileAsString();
    for (const auto* unknown : { "unknownParam", "Blob", "extra", "note", "strangeKey", "Child" })
        EXPECT_FALSE (text.contains (unknown)) << unknown;

    auto state = processor.parameters.copyState();
    // The tree holds exactly one child per processor parameter, so the unknown id added none.
    EXPECT_EQ (state.getNumChildren(), (int) processor.getParameters().size());
}

TEST_F (PresetFixture, NamesTooLongForTheFileSystemAreRefusedWithAReason)
{
    // 231 ASCII characters is the longest name accepted, with an empty reason.
    const auto longest = juce::String::repeatedString ("a", 231);
    EXPECT_EQ (PresetManager::checkPresetName (longest), "");
    EXPECT_TRUE (presets.savePreset (longest));

    // The limit counts UTF-8 bytes: 120 "é" are fewer than 231 characters but 240 bytes, and are
    // refused like 232 ASCII ones.
    for (const auto& name : { juce::String::repeatedString ("a", 232), juce::String::repeatedString ("a", 300),
                              juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 120) }) // 240 bytes
    {
        EXPECT_EQ (PresetManager::checkPresetName (name), "Preset name is too long") << name.length();
        EXPECT_FALSE (presets.savePreset (name));
    }
}

TEST_F (PresetFixture, ParametersAPresetLacksKeepTheirValuesAndTheNextStateLoadsBack)
{
    set (ParameterIds::transientLength, 4.0f);
    set (ParameterIds::dryWet, 70.0f);
    // gain has a value, dryWet a PARAM without one, and transientLength no PARAM at all.
    writePreset ("partial", "<Preset><Parameters><PARAM id=\"gain\" value=\"-7\"/>"
                            "<PARAM id=\"dryWet\"/></Parameters><Display/></Preset>");
    ASSERT_TRUE (presets.loadPreset (info ("partial")));
    EXPECT_NEAR (value (ParameterIds::gain), -7.0f, 1e-4f);
    EXPECT_NEAR (value (ParameterIds::transientLength), 4.0f, 1e-4f) << "left out: kept";
    EXPECT_NEAR (value (ParameterIds::dryWet), 70.0f, 1e-4f) << "without a value: kept";

    juce::MemoryBlock state;
    // The processor's own saved state must write a value on every PARAM, including the one the
    // preset left without.
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* param : xml->getChildByName ("Parameters")->getChildIterator())
        EXPECT_TRUE (param->hasAttribute ("value")) << param->toString();

    // Resaving as a preset must also write a value on every PARAM, and the result must load.
    ASSERT_TRUE (presets.savePreset ("resaved"));
    const auto resaved = juce::parseXML (presets.getPresetFolder().getChildFile ("resaved.xml"));
    ASSERT_NE (resaved, nullptr);
    for (auto* param : resaved->getChildByName ("Parameters")->getChildIterator())
        EXPECT_TRUE (param->hasAttribute ("value")) << param->toString();
    EXPECT_TRUE (presets.loadPreset (info ("resaved")));

    // A fresh processor restoring the saved state gets all three values, so nothing was lost
    // through the partial preset.
    TessaronAudioProcessor fresh;
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (fresh.parameters.getRawParameterValue (ParameterIds::gain)->load(), -7.0f, 1e-4f);
    EXPECT_NEAR (fresh.parameters.getRawParameterValue (ParameterIds::transientLength)->load(), 4.0f, 1e-4f);
    EXPECT_NEAR (fresh.parameters.getRawParameterValue (ParameterIds::dryWet)->load(), 70.0f, 1e-4f);
}
