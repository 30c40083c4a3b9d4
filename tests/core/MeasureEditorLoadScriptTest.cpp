#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The load measurement runs the standalone on a sound server of its own, under a virtual
// display, with a player feeding it music. It must end once it has printed its figures, or once
// it is asked to stop, and leave none of what it started running: a program stopped together
// with its sound server could hang in closing its device, and a player whose parent ended plays on.
namespace
{
    struct RunProcess
    {
        int pid = 0, parent = 0;
        juce::String name;
    };

    // Every process of a run that has not ended. Each inherits the run's own temporary folder in
    // its environment, whoever its parent is by now; an ended one has no environment left.
    std::vector<RunProcess> processesOfRun (const juce::File& runTemp)
    {
        const auto mark = "TMPDIR=" + runTemp.getFullPathName().toStdString();
        std::vector<RunProcess> found;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            const auto pid = juce::String (entry.path().filename().string());
            if (! pid.containsOnly ("0123456789"))
                continue;

            std::ifstream environment (entry.path() / "environ", std::ios::binary);
            bool marked = false;
            for (std::string variable; ! marked && std::getline (environment, variable, '\0');)
                marked = variable == mark;
            if (! marked)
                continue;

            // "pid (name) state ppid ...": the name may hold spaces, so read after the last ')'.
            const auto stat = juce::File ((entry.path() / "stat").string()).loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            if (fields.size() < 2 || fields[0] == "Z")
                continue;

            found.push_back ({ pid.getIntValue(), fields[1].getIntValue(),
                               juce::File ((entry.path() / "comm").string()).loadFileAsString().trim() });
        }

        return found;
    }

    juce::String describe (const std::vector<RunProcess>& processes)
    {
        juce::StringArray lines;
        for (const auto& p : processes)
            lines.add (p.name + " (" + juce::String (p.pid) + ", parent " + juce::String (p.parent) + ")");
        return lines.joinIntoString (", ");
    }

    class MeasureEditorLoadScript : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();
            ASSERT_TRUE (script.existsAsFile()) << script.getFullPathName();
            ASSERT_TRUE (runTemp.createDirectory());
        }

        void TearDown() override
        {
            runTemp.deleteRecursively();
            output.deleteFile();
        }

        // The packages are installed before the tests run; the suite never installs any. timeout
        // bounds the run (status 124) should the script hang: it is about 15 s of its own plus
        // the measurement, and the bound leaves room for a loaded machine.
        void start (int seconds)
        {
            const auto build = program.getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory();
            ASSERT_TRUE (run.start (juce::StringArray {
                "env", "TMPDIR=" + runTemp.getFullPathName(), "TESSARON_BUILD_DIR=" + build.getFullPathName(),
                "TESSARON_SKIP_PACKAGES=1",
                "sh", "-c", "timeout -k 10 300 bash \"$0\" \"$1\" > \"$2\" 2>&1; exit $?", script.getFullPathName(),
                juce::String (seconds), output.getFullPathName() }, 0));
        }

        // The output is a file, not a pipe, so that what the script left running cannot hold the
        // end of it back.
        void finish()
        {
            ASSERT_TRUE (run.waitForProcessToFinish (400000));
            left = processesOfRun (runTemp);
            for (const auto& f : runTemp.findChildFiles (juce::File::findFilesAndDirectories, false))
                leftFiles.add (f.getFileName());
            text = output.loadFileAsString();
        }

        const juce::File program = tessaron::test::standaloneProgram();
        const juce::File script = tessaron::test::testSourceDir().getSiblingFile ("scripts").getChildFile ("measure-editor-load");
        const juce::File runTemp = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("measure-editor-load-" + juce::Uuid().toString());
        const juce::File output = runTemp.getSiblingFile (runTemp.getFileName() + ".out");
        juce::ChildProcess run;
        std::vector<RunProcess> left;
        juce::StringArray leftFiles;
        juce::String text;
    };
}

TEST_F (MeasureEditorLoadScript, PrintsItsFiguresAndEndsWithinABound)
{
    start (2);
    finish();

    EXPECT_EQ (run.getExitCode(), 0u) << text;
    EXPECT_TRUE (text.contains ("whole process")) << text;
    EXPECT_TRUE (text.contains ("message thread")) << text;
    EXPECT_FALSE (text.contains ("did not end")) << text;
    EXPECT_TRUE (left.empty()) << describe (left);
    EXPECT_TRUE (leftFiles.isEmpty()) << leftFiles.joinIntoString (", ");
}

// Stopped while the music plays, it stops everything it started before it ends.
TEST_F (MeasureEditorLoadScript, StoppedBySignalEndsWhatItStarted)
{
    start (120);

    // The script itself is the child of timeout; it is asked to stop once the player runs.
    int scriptPid = 0;
    for (int i = 0; i < 1800 && scriptPid == 0; ++i)
    {
        juce::Thread::sleep (100);
        const auto now = processesOfRun (runTemp);
        const auto has = [&] (const juce::String& name)
        {
            return std::find_if (now.begin(), now.end(), [&] (auto& p) { return p.name == name; });
        };

        if (has ("paplay") == now.end() || has ("timeout") == now.end())
            continue;

        for (const auto& p : now)
            if (p.parent == has ("timeout")->pid)
                scriptPid = p.pid;
    }
    ASSERT_NE (scriptPid, 0) << "the music never started: " << output.loadFileAsString();
    ::kill (scriptPid, SIGTERM);

    finish();

    // 143: the script ended of the signal it was sent, not of timeout's bound.
    EXPECT_EQ (run.getExitCode(), 143u) << text;
    EXPECT_FALSE (text.contains ("did not end")) << text;
    EXPECT_TRUE (left.empty()) << describe (left);
    EXPECT_TRUE (leftFiles.isEmpty()) << leftFiles.joinIntoString (", ");
}
