/*
 * Tests ScopedSettings, a scoped access to the single settings file. Constructing one opens the
 * file, operator-> reaches its properties, and the file is written on saveIfNeeded or when the
 * access closes. The fixture's TempHome makes the settings path resolve inside a temporary home,
 * and settingsFile() builds the path the tests expect. The cases cover defaults and the XML
 * layout, the configuration-folder lookup, writing on close, garbage and damaged files, an
 * unopenable path, and writers in six threads or in two processes, which must not lose each
 * other's keys. This same binary, rerun with a gtest filter, serves as the second process.
 */
#include "ui/ScopedSettings.h"

#include "support/HostileXml.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{
    // The parent process sets these before starting the child, to name the home folder to share
    // and the prefix the child writes under.
    constexpr const char* sharedHomeVariable = "TESSARON_TEST_SETTINGS_SHARED_HOME";
    constexpr const char* writerVariable = "TESSARON_TEST_SETTINGS_WRITER";
    // Each writer stores the keys <name>_0 to <name>_59 with values 0 to 59.
    constexpr int keysPerWriter = 60;

    // An unset variable becomes an empty string, so callers test isEmpty rather than null.
    juce::String environment (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String (value) : juce::String();
    }

    // Opens a new access for each key, so each key is a full open, write and save cycle. With
    // several writers this interleaves reads and writes on the file 60 times per writer.
    void writeOwnKeys (const juce::String& writer)
    {
        for (int i = 0; i < keysPerWriter; ++i)
        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            settings->setValue (writer + "_" + juce::String (i), i);
            settings->saveIfNeeded();
        }
    }

    // Counts the keys whose value equals their own index. The default of -1 can never match an
    // index from 0 to 59.
    int countOwnKeys (const juce::String& writer)
    {
        ScopedSettings settings;
        int found = 0;

        for (int i = 0; i < keysPerWriter; ++i)
            if (settings->getIntValue (writer + "_" + juce::String (i), -1) == i)
                ++found;

        return found;
    }

    class ScopedSettingsTest : public ::testing::Test
    {
    protected:
        juce::File settingsFile() const
        {
            return home.configHome().getChildFile ("OrvelAudio/Tessaron/Tessaron.settings");
        }

        tessaron::test::TempHome home;
    };
}

TEST_F (ScopedSettingsTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    EXPECT_EQ (ScopedSettings::getSettingsFile(), settingsFile());

    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        EXPECT_FALSE (settings->containsKey ("uiTheme"));
        EXPECT_EQ (settings->getIntValue ("uiTheme", 2), 2);
        EXPECT_EQ (settings->getValue ("refBrowseDir", "none"), "none");
    }

    // Reading alone writes nothing: even after this access closes, no file exists.
    EXPECT_FALSE (settingsFile().exists());

    {
        ScopedSettings settings;
        settings->setValue ("uiTheme", 1);
        settings->setValue ("textScale", 1.25);
        settings->setValue ("lufsRelative", true);
        settings->setValue ("refBrowseDir", "/tmp/a b");
        settings->saveIfNeeded();
    }

    // The framework's XML layout, keys case-sensitive.
    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    // Four keys give one VALUE element each.
    EXPECT_EQ (xml->getNumChildElements(), 4);
    EXPECT_EQ (xml->getChildByAttribute ("name", "uiTheme")->getStringAttribute ("val"), "1");
    // Booleans are stored as 1 or 0.
    EXPECT_EQ (xml->getChildByAttribute ("name", "lufsRelative")->getStringAttribute ("val"), "1");

    ScopedSettings settings;
    EXPECT_EQ (settings->getIntValue ("uiTheme", 2), 1);
    EXPECT_EQ (settings->getIntValue ("UITHEME", 2), 2);
    EXPECT_DOUBLE_EQ (settings->getDoubleValue ("textScale", 1.0), 1.25);
    EXPECT_TRUE (settings->getBoolValue ("lufsRelative", false));
    EXPECT_EQ (settings->getValue ("refBrowseDir", {}), "/tmp/a b");
}

TEST_F (ScopedSettingsTest, FollowsTheUsersConfigurationFolder)
{
    // getSettingsFile is resolved on each call. With XDG_CONFIG_HOME set it uses that folder, and
    // once it is unset it falls back to HOME/.config.
    const auto elsewhere = home.home().getChildFile ("elsewhere");
    ::setenv ("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (ScopedSettings::getSettingsFile(), elsewhere.getChildFile ("OrvelAudio/Tessaron/Tessaron.settings"));

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (ScopedSettings::getSettingsFile(), home.home().getChildFile (".config/OrvelAudio/Tessaron/Tessaron.settings"));
}

TEST_F (ScopedSettingsTest, ClosingAnAccessWritesWithoutAnExplicitSave)
{
    {
        ScopedSettings settings;
        // There is no saveIfNeeded here: closing the access has to write both values.
        settings->setValue ("editorWidth", 1400);
        settings->setValue ("editorHeight", 800);
    }

    {
        ScopedSettings settings;
        EXPECT_EQ (settings->getIntValue ("editorWidth", 0), 1400);
        // Removing a key and then closing also rewrites the file, so the key disappears from the
        // text.
        settings->removeValue ("editorWidth");
    }

    const auto text = settingsFile().loadFileAsString();
    EXPECT_FALSE (text.contains ("editorWidth"));
    EXPECT_TRUE (text.contains ("editorHeight"));
}

TEST_F (ScopedSettingsTest, GarbageFileReadsAsEmptyAndIsReplacedByTheNextWrite)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    // Unparsable bytes read as no properties. The next save overwrites them with well-formed XML
    // holding only the new key, with false stored as 0.
    ASSERT_TRUE (settingsFile().replaceWithText ("\x01\x02 not <xml at all"));

    {
        ScopedSettings settings;
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        settings->setValue ("meteringVisible", false);
        settings->saveIfNeeded();
    }

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildByAttribute ("name", "meteringVisible")->getStringAttribute ("val"), "0");
}

TEST_F (ScopedSettingsTest, AnAccessHasNoFileWhenTheSettingsPathCannotBeAFile)
{
    // A directory sits at the file's path. The access then converts to false and get() returns
    // null, so callers must check it before using ->.
    ASSERT_TRUE (settingsFile().createDirectory());

    ScopedSettings settings;
    EXPECT_FALSE (settings);
    EXPECT_EQ (settings.get(), nullptr);
}

TEST_F (ScopedSettingsTest, ThreadsWritingAtOnceLoseNothing)
{
    std::vector<std::thread> writers;

    // Six threads each write 60 keys with one access per key. Every thread's keys must survive
    // afterwards, so a save from one thread must not overwrite what another has saved.
    for (int t = 0; t < 6; ++t)
        writers.emplace_back ([t] { writeOwnKeys ("thread" + juce::String (t)); });

    for (auto& writer : writers)
        writer.join();

    for (int t = 0; t < 6; ++t)
        EXPECT_EQ (countOwnKeys ("thread" + juce::String (t)), keysPerWriter) << t;
}

TEST_F (ScopedSettingsTest, AnAccessOpenedInsideAnotherOnTheSameThreadDoesNotWaitForItself)
{
    // The inner access opens while the outer one on the same thread is still alive. It must not
    // block waiting for the outer one, and it converts to true.
    ScopedSettings outer;
    ScopedSettings inner;
    EXPECT_TRUE (inner);
}

// Also the second process of the two-process test below, which points it at a shared folder.
TEST (ScopedSettingsWriter, KeepsEveryKeyItWrote)
{
    // Without the shared-home variable, it runs alone in its own temporary home. In the child,
    // HOME and XDG_CONFIG_HOME point at the parent's home, so both processes resolve the same
    // file.
    const auto sharedHome = environment (sharedHomeVariable);
    const auto writer = environment (writerVariable);
    std::unique_ptr<tessaron::test::TempHome> ownHome;

    if (sharedHome.isEmpty())
    {
        ownHome = std::make_unique<tessaron::test::TempHome>();
    }
    else
    {
        ::setenv ("HOME", sharedHome.toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", juce::File (sharedHome).getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    // The child writes under the name the parent passes, "child", and a lone run writes under
    // "solo".
    const auto name = writer.isNotEmpty() ? writer : juce::String ("solo");
    writeOwnKeys (name);
    EXPECT_EQ (countOwnKeys (name), keysPerWriter);
}

TEST_F (ScopedSettingsTest, TwoProcessesWritingAtOnceLoseNothing)
{
    ::setenv (sharedHomeVariable, home.home().getFullPathName().toRawUTF8(), 1);
    ::setenv (writerVariable, "child", 1);

    juce::ChildProcess child;
    // Starts this same executable filtered to the writer test. The variables are set first so the
    // child inherits them, then cleared, so later tests in this process do not see them.
    const bool started = child.start (juce::StringArray {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        "--gtest_filter=ScopedSettingsWriter.KeepsEveryKeyItWrote" });

    ::unsetenv (sharedHomeVariable);
    ::unsetenv (writerVariable);
    // Checked only after the variables are cleared, so a failed start does not leave them set.
    ASSERT_TRUE (started);

    // Start our own loop once the other process has begun, so that the two overlap.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // Polls once a millisecond until the child's first key appears in the file, the child exits,
    // or 20 s pass. Each poll opens and closes its own access.
    while (child.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        {
            ScopedSettings settings;

            if (settings->containsKey ("child_0"))
                break;
        }

        juce::Thread::sleep (1);
    }

    // The parent writes its own 60 keys while the child is still writing.
    writeOwnKeys ("parent");

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (30000));
    // The child's output is attached to the exit-code check and the child-key check, so a failure
    // there shows the child's log.
    EXPECT_EQ (child.getExitCode(), 0u) << output;

    EXPECT_EQ (countOwnKeys ("parent"), keysPerWriter);
    EXPECT_EQ (countOwnKeys ("child"), keysPerWriter) << output;
}

TEST_F (ScopedSettingsTest, AHostileFileIsNeverParsedAndIsKeptAsideAsDamaged)
{
    const auto folder = settingsFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    // After each case, the bad file must sit under this name beside the settings file.
    const auto damaged = folder.getChildFile ("Tessaron.settings.damaged");

    // These give the entity case and the link case targets outside the settings folder. The text
    // of outside must be unchanged at the end.
    auto secret = home.home().getChildFile ("secret.txt");
    secret.replaceWithText ("stolen");
    auto outside = home.home().getChildFile ("elsewhere.settings");
    outside.replaceWithText ("<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/></PROPERTIES>");

    using namespace tessaron::test::hostileXml;
    const auto entity = withExternalEntity (secret.getFullPathName(), "<PROPERTIES><VALUE name=\"uiScale\" val=\"&x;\"/></PROPERTIES>");

    // regular marks cases that create an ordinary file. Its bytes can be read beforehand and
    // compared with the copy set aside. Links and the FIFO are not read.
    struct Case
    {
        const char* name;
        std::function<bool()> make;
        bool regular;
    };

    const Case cases[] = {
        { "external entity", [&] { return settingsFile().replaceWithText (entity); }, true },
        { "deep nesting",    [&] { return settingsFile().replaceWithText (deeplyNested ("PROPERTIES", 100000)); }, true },
        { "oversized",       [&] { return settingsFile().replaceWithText (padded ("<PROPERTIES><VALUE name=\"a\" val=\"", 1100000, "\"/></PROPERTIES>")); }, true },
        { "link outside",    [&] { return outside.createSymbolicLink (settingsFile(), true); }, false },
        { "link to a device", [&] { return juce::File ("/dev/zero").createSymbolicLink (settingsFile(), true); }, false },
        { "FIFO",            [&] { return ::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600) == 0; }, false },
    };

    // Not UTF-8: the framework's decoder would read past the end of a cut sequence.
    std::vector<Case> withBytes (std::begin (cases), std::end (cases));
    // Each invalid UTF-8 variant is captured into its lambda by value, because the loop variable
    // ends with its iteration.
    for (const auto& [name, bytes] : withInvalidUtf8 ("<PROPERTIES><VALUE name=\"uiScale\" val=\"", "2\"/></PROPERTIES>"))
        withBytes.push_back ({ name, [&, bytes] { return settingsFile().replaceWithData (bytes.data(), bytes.size()); }, true });

    for (const auto& c : withBytes)
    {
        SCOPED_TRACE (c.name);
        // Cleared first so that creating a symbolic link or a FIFO finds the path free.
        settingsFile().deleteFile();
        ASSERT_TRUE (c.make());
        juce::MemoryBlock original;
        if (c.regular)
        {
            // Read before any access opens the file, so it can be compared with what was set
            // aside.
            ASSERT_TRUE (settingsFile().loadFileAsData (original));
        }

        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            EXPECT_EQ (settings->getAllProperties().size(), 0) << "read as defaults";
            settings->setValue ("meteringVisible", false);
        }

        // A link that was moved may dangle, so isSymbolicLink also counts as set aside.
        EXPECT_TRUE (damaged.exists() || damaged.isSymbolicLink()) << "kept aside";
        if (! original.isEmpty())
        {
            juce::MemoryBlock aside;
            EXPECT_TRUE (damaged.loadFileAsData (aside) && aside == original) << "the newest one, unchanged";
        }

        // The new file replaces a link rather than being written through it.
        EXPECT_FALSE (settingsFile().isSymbolicLink());
        const auto xml = juce::parseXML (settingsFile());
        ASSERT_NE (xml, nullptr) << "a fresh file was written";
        EXPECT_EQ (xml->getNumChildElements(), 1);
        // Removed so that the next case's check sees only its own set-aside copy.
        damaged.deleteFile();
    }

    EXPECT_EQ (outside.loadFileAsString(), "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/></PROPERTIES>") << "nothing written through the link";
}
