#include "support/BuildPaths.h"

#include <gtest/gtest.h>

// The load measurement runs the standalone on a sound server of its own. It must end once it
// has printed its figures: a program stopped together with its sound server could hang in
// closing its device, and the script with it.
TEST (MeasureEditorLoadScript, PrintsItsFiguresAndEndsWithinABound)
{
    const auto program = tessaron::test::standaloneProgram();
    ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();
    const auto build = program.getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory();
    const auto script = tessaron::test::testSourceDir().getSiblingFile ("scripts").getChildFile ("measure-editor-load");
    ASSERT_TRUE (script.existsAsFile()) << script.getFullPathName();

    // timeout ends the whole process group when the bound passes (status 124). The script takes
    // about 15 s of its own; the bound leaves room for a loaded machine.
    juce::ChildProcess run;
    ASSERT_TRUE (run.start (juce::StringArray { "env", "TESSARON_BUILD_DIR=" + build.getFullPathName(),
                                                "timeout", "-k", "10", "240", "bash", script.getFullPathName(), "2" },
                            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = run.readAllProcessOutput();
    ASSERT_TRUE (run.waitForProcessToFinish (30000));

    EXPECT_EQ (run.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("whole process")) << output;
    EXPECT_TRUE (output.contains ("message thread")) << output;
    EXPECT_FALSE (output.contains ("did not end")) << output;
}
