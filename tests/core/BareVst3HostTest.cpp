// The built Tessaron.vst3 driven through the bare VST3 interfaces by the project's own host
// (tests/support/barehost), in a child process: a host that calls in an order or with
// arguments that the rules do not allow must get an error code, never a crash.

#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"
#include "support/ExecArguments.h"
#include "support/PrivateDisplay.h"
#include "support/TempHome.h"
#include "services/UpdateChecker.h"
#include "ui/ScopedSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    // The SDK's result codes on this platform.
    constexpr int kResultOk = 0, kResultFalse = 1, kInvalidArgument = 2;

    struct HostRun
    {
        bool started = false, timedOut = false;
        int exitCode = -1;   // when it exited
        int signal = 0;      // when a signal ended it
        std::string output;  // stdout and stderr
        std::map<std::string, std::string> facts;

        bool exitedCleanly() const { return started && ! timedOut && signal == 0 && exitCode == 0; }

        std::string fact (const std::string& key) const
        {
            const auto found = facts.find (key);
            return found != facts.end() ? found->second : std::string ("(none)");
        }

        /** How the host ended, for a failure message. */
        std::string ending() const
        {
            if (! started)   return "not started";
            if (timedOut)    return "timed out";
            if (signal != 0) return "killed by signal " + std::to_string (signal) + " (" + strsignal (signal) + ")";
            return "exit code " + std::to_string (exitCode);
        }
    };

    /** Runs the host to its end, its output in a file; on the given X display when one is
        named. The host is killed once it has printed nothing for the time-out: a loaded
        machine makes a long scenario slow, but one that hangs falls silent. */
    HostRun runHost (const juce::File& host, const juce::StringArray& arguments, int timeoutMs = 120000,
                     const juce::String& display = {})
    {
        HostRun run;
        const juce::TemporaryFile log;

        juce::StringArray command { host.getFullPathName() };
        command.addArray (arguments);
        const ExecArguments argv (command);
        std::optional<ExecArguments> environment;
        if (display.isNotEmpty())
            environment.emplace (tessaron::test::environmentOn (display));

        const auto logPath = log.getFile().getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        pid_t child = 0;
        run.started = ::posix_spawn (&child, argv.first(), &actions, nullptr, argv.get(),
                                     environment.has_value() ? environment->get() : environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        if (! run.started)
            return run;

        int status = 0;
        auto lastOutput = juce::Time::getMillisecondCounter();
        juce::int64 printed = 0;
        while (::waitpid (child, &status, WNOHANG) == 0)
        {
            if (const auto size = log.getFile().getSize(); size != printed)
            {
                printed = size;
                lastOutput = juce::Time::getMillisecondCounter();
            }

            if ((int) (juce::Time::getMillisecondCounter() - lastOutput) > timeoutMs)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                run.timedOut = true;
                break;
            }
            juce::Thread::sleep (20);
        }

        if (WIFEXITED (status))
            run.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            run.signal = WTERMSIG (status);

        run.output = log.getFile().loadFileAsString().toStdString();
        std::istringstream lines (run.output);
        for (std::string line; std::getline (lines, line);)
            if (const auto separator = line.find (" = "); separator != std::string::npos)
                run.facts[line.substr (0, separator)] = line.substr (separator + 3);
        return run;
    }

    HostRun runHost (const juce::StringArray& arguments)
    {
        return runHost (tessaron::test::bareVst3Host(), arguments);
    }

    juce::String bundle() { return tessaron::test::vst3Bundle().getFullPathName(); }

    std::vector<double> numbers (const std::string& text)
    {
        std::vector<double> result;
        std::istringstream in (text);
        for (std::string word; in >> word;)
            result.push_back (std::strtod (word.c_str(), nullptr));
        return result;
    }

    struct TextReading
    {
        bool reported = false;
        std::tuple<int, double, double> facts; // the controller's answer, the value before and after
    };

    // What the host saw when it typed a text into a parameter.
    TextReading textReading (const HostRun& run, const juce::String& title, const juce::String& text)
    {
        const auto fact = numbers (run.fact ("text|" + title.toStdString() + "|" + text.toStdString()));
        if (fact.size() != 3)
            return {};
        return { true, { (int) fact[0], fact[1], fact[2] } };
    }
}

//==============================================================================
// A host that ends the component and the controller while their view is still attached
// (the reverse of the order the rules ask for), lets the view's timers run on, and only then
// removes and releases the view. The editor shows the loudness panel and a playing reference
// file, whose timers poll the processor.
namespace
{
    HostRun runEditorOutlivingItsProcessor (const juce::File& host, const juce::File& plugin)
    {
        tessaron::test::TempHome home;
        {
            ScopedSettings settings;
            settings->setValue ("lufsVisible", true);
            settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
        }

        const auto reference = home.home().getChildFile ("reference.wav");
        {
            juce::AudioBuffer<float> audio (2, 96000);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0));
            audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());

            auto stream = reference.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
            if (writer == nullptr)
                return {};
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        juce::XmlElement state ("PluginState");
        state.setAttribute ("version", 1);
        state.createNewChildElement ("Parameters");
        auto* display = state.createNewChildElement ("Display");
        display->setAttribute ("refPanelVisible", 1);
        display->setAttribute ("refFilePath", reference.getFullPathName());
        display->setAttribute ("refSource", 1);
        display->setAttribute ("refPlaying", 1);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        const auto stateFile = home.home().getChildFile ("state.bin");
        stateFile.replaceWithData (block.getData(), block.getSize());

        return runHost (host, { "view", plugin.getFullPathName(), stateFile.getFullPathName() }, 300000);
    }

    void expectTheHostLivesOn (const HostRun& run)
    {
        EXPECT_EQ (run.fact ("attached"), std::to_string (kResultOk)) << "the editor was not attached:\n" << run.output;
        EXPECT_EQ (run.fact ("size"), "1100x600");
        EXPECT_NEAR (std::strtod (run.fact ("peak").c_str(), nullptr), 0.5, 0.01) << "audio did not pass before the teardown";
        EXPECT_EQ (run.fact ("removed"), std::to_string (kResultOk));
        EXPECT_EQ (run.fact ("done"), "1");
        EXPECT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;
        EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;
    }
}

TEST (BareVst3Host, AnEditorViewReleasedAfterItsComponentAndControllerNeverRunsOnAFreedProcessor)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    expectTheHostLivesOn (runEditorOutlivingItsProcessor (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle()));
}

TEST (BareVst3Host, AnEditorViewReleasedAfterItsComponentAndControllerIsCleanUnderAddressSanitizer)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectTheHostLivesOn (runEditorOutlivingItsProcessor (tessaron::test::addressSanitizedBareVst3Host(),
                                                          tessaron::test::addressSanitizedVst3Bundle()));
}

//==============================================================================
// A host that asks the view for sizes and content scale factors straight away, without
// checkSizeConstraint, its window under a window manager on a display of its own. What the
// host sees after each step: the view's answer, getSize and the view's own X window.
namespace
{
    struct Size
    {
        int width, height;
    };

    std::string text (Size size) { return std::to_string (size.width) + "x" + std::to_string (size.height); }

    Size sizeFrom (const std::string& text)
    {
        const auto times = text.find ('x');
        return { std::atoi (text.substr (0, times).c_str()), times != std::string::npos ? std::atoi (text.substr (times + 1).c_str()) : -1 };
    }

    Size limited (Size size, Size minimum, Size maximum)
    {
        return { juce::jlimit (minimum.width, maximum.width, size.width), juce::jlimit (minimum.height, maximum.height, size.height) };
    }

    Size scaled (Size size, double scale)
    {
        return { juce::roundToInt (size.width * scale), juce::roundToInt (size.height * scale) };
    }

    constexpr Size smallestEditor { 1100, 600 }, largestEditor { 2200, 1200 };

    /** The resize scenario of the bare host on a display of its own under openbox, with the
        editor's "uiScale" preference. */
    HostRun runResizeSteps (const juce::File& host, const juce::File& plugin, double uiScale, const juce::StringArray& steps)
    {
        tessaron::test::TempHome home;
        {
            ScopedSettings settings;
            settings->setValue ("uiScale", uiScale);
            settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
        }

        tessaron::test::PrivateDisplay display (1920, 1080);
        if (! display.isUp() || ! display.startWindowManager())
        {
            ADD_FAILURE() << "no display with a window manager";
            return {};
        }

        juce::StringArray arguments { "resize", plugin.getFullPathName() };
        arguments.addArray (steps);
        return runHost (host, arguments, 300000, display.name);
    }

    std::string stepKey (int index, const juce::String& step)
    {
        return "step " + std::to_string (index + 1) + " " + step.toStdString();
    }

    /** The host lived to the end, and after every step its view's X window had the size getSize said. */
    ::testing::AssertionResult livedThroughEveryStep (const HostRun& run, const juce::StringArray& steps)
    {
        if (run.fact ("attached") != std::to_string (kResultOk) || run.fact ("done") != "1" || ! run.exitedCleanly()
            || run.output.find ("Sanitizer") != std::string::npos)
            return ::testing::AssertionFailure() << run.ending() << "\n" << run.output;

        for (int i = 0; i < steps.size(); ++i)
            if (const auto key = stepKey (i, steps[i]); run.fact (key + "|window") != run.fact (key + "|size"))
                return ::testing::AssertionFailure() << "after " << steps[i] << " the view's window is "
                                                     << run.fact (key + "|window") << ", getSize says " << run.fact (key + "|size");

        return ::testing::AssertionSuccess();
    }

    // Sizes beyond the limits, none at all and negative ones, then good ones.
    const juce::StringArray sizeSteps { "size:20000x12000", "size:30000x20000", "size:0x0", "size:1x1",
                                        "size:-1500x-800", "size:1500x-800", "size:1500x800", "size:2000x1000" };

    /** Each size the view is asked for: the editor takes the nearest it can have, or refuses
        it with an error code and keeps the size it had; a size within the limits it takes. */
    void expectSizesKeepToTheLimits (const juce::File& host, const juce::File& plugin, double uiScale)
    {
        SCOPED_TRACE ("UI scale " + std::to_string (uiScale));
        const auto run = runResizeSteps (host, plugin, uiScale, sizeSteps);
        ASSERT_TRUE (livedThroughEveryStep (run, sizeSteps));

        const auto minimum = scaled (smallestEditor, uiScale), maximum = scaled (largestEditor, uiScale);
        auto before = sizeFrom (run.fact ("start|size"));
        EXPECT_EQ (text (before), text (minimum));

        for (int i = 0; i < sizeSteps.size(); ++i)
        {
            SCOPED_TRACE (sizeSteps[i]);
            const auto key = stepKey (i, sizeSteps[i]);
            const auto asked = sizeFrom (sizeSteps[i].fromFirstOccurrenceOf (":", false, false).toStdString());
            const auto nearest = limited ({ juce::jmax (0, asked.width), juce::jmax (0, asked.height) }, minimum, maximum);
            const auto after = sizeFrom (run.fact (key + "|size"));
            const auto result = std::atoi (run.fact (key + "|result").c_str());
            const auto withinLimits = nearest.width == asked.width && nearest.height == asked.height;

            if (withinLimits || result == kResultOk)
            {
                EXPECT_EQ (result, kResultOk);
                EXPECT_EQ (text (after), text (nearest));
            }
            else
            {
                EXPECT_TRUE (result == kInvalidArgument || result == kResultFalse) << "result " << result;
                EXPECT_EQ (text (after), text (before));
            }
            before = after;
        }
    }

    /** Factors that are no finite positive number are refused and change nothing. A tiny one
        is taken as a quarter and a huge one as four times, as far as desktops' own scale
        settings go: the editor at its smallest is then 275 x 150 or 4400 x 2400. Good factors
        afterwards give the sizes they always gave, and sizes asked at a factor keep to the
        limits at it. */
    void expectOnlyScalesAreTaken (const juce::File& host, const juce::File& plugin)
    {
        struct Step
        {
            const char* step;
            bool taken;
            const char* size;
        };

        const Step steps[] = {
            { "scale:0",          false, "1100x600" },
            { "scale:-1",         false, "1100x600" },
            { "scale:nan",        false, "1100x600" },
            { "scale:inf",        false, "1100x600" },
            { "scale:-inf",       false, "1100x600" },
            { "scale:1e-9",       true,  "275x150" },
            { "scale:1e6",        true,  "4400x2400" },
            { "scale:2",          true,  "2200x1200" },
            { "size:20000x12000", true,  "4400x2400" },
            { "size:1x1",         true,  "2200x1200" },
            { "scale:1",          true,  "1100x600" },
        };

        juce::StringArray asked;
        for (const auto& step : steps)
            asked.add (step.step);

        const auto run = runResizeSteps (host, plugin, 1.0, asked);
        ASSERT_TRUE (livedThroughEveryStep (run, asked));
        EXPECT_EQ (run.fact ("start|size"), "1100x600");

        for (int i = 0; i < asked.size(); ++i)
        {
            SCOPED_TRACE (asked[i]);
            const auto key = stepKey (i, asked[i]);
            const auto result = std::atoi (run.fact (key + "|result").c_str());
            if (steps[i].taken)
                EXPECT_EQ (result, kResultOk);
            else
                EXPECT_TRUE (result == kInvalidArgument || result == kResultFalse) << "result " << result;
            EXPECT_EQ (run.fact (key + "|size"), steps[i].size);
        }
    }
}

TEST (BareVst3Host, AViewAskedForSizesBeyondItsLimitsKeepsToThemAndTakesGoodOnesAfter)
{
    for (const auto uiScale : { 1.0, 1.5 })
        expectSizesKeepToTheLimits (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle(), uiScale);
}

TEST (BareVst3Host, AViewAskedForSizesBeyondItsLimitsIsCleanUnderAddressSanitizer)
{
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectSizesKeepToTheLimits (tessaron::test::addressSanitizedBareVst3Host(), tessaron::test::addressSanitizedVst3Bundle(), 1.0);
}

TEST (BareVst3Host, AContentScaleThatIsNoScaleIsRefusedAndAHugeOneKeptToASizeTheEditorCanHave)
{
    expectOnlyScalesAreTaken (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle());
}

TEST (BareVst3Host, ContentScalesThatAreNoScaleAreCleanUnderAddressSanitizer)
{
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectOnlyScalesAreTaken (tessaron::test::addressSanitizedBareVst3Host(), tessaron::test::addressSanitizedVst3Bundle());
}

//==============================================================================
// The host offers an arrangement; when the plug-in refuses it, the host plays the plug-in's
// own arrangement, so the audio passes. An arrangement reported as taken but not taken left
// the host playing buses the plug-in did not have: silence.
TEST (BareVst3Host, BusArrangementsItCannotTakeAreRefusedAndTheAudioStillPasses)
{
    struct Case
    {
        const char* name;
        const char* inputs;
        const char* outputs;
        int result;
    };

    const Case cases[] = {
        { "three stereo inputs",               "2,2,2", "2",   kResultFalse },
        { "two stereo outputs",                "2,2",   "2,2", kResultFalse },
        { "a mono main input",                 "1,2",   "2",   kResultFalse },
        { "stereo with a stereo sidechain",    "2,2",   "2",   kResultOk },
        { "stereo without naming a sidechain", "2",     "2",   kResultOk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runHost ({ "buses", bundle(), c.inputs, c.outputs });
        ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;
        EXPECT_EQ (run.fact ("result"), std::to_string (c.result)) << "host played " << run.fact ("played");
        EXPECT_NEAR (std::strtod (run.fact ("peak").c_str(), nullptr), 0.5, 0.01) << "host played " << run.fact ("played");
    }
}

//==============================================================================
TEST (BareVst3Host, OutOfRangeIndicesGiveAnErrorCodeAndTheHostLives)
{
    for (const char* call : { "getClassInfo", "getClassInfo2", "getClassInfoUnicode", "getParameterInfo" })
    {
        for (const char* index : { "0", "-1", "count", "99" })
        {
            SCOPED_TRACE (juce::String (call) + " (" + index + ")");
            const auto run = runHost ({ "probe", bundle(), call, index });
            EXPECT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;

            const auto result = std::atoi (run.fact ("result").c_str());
            if (juce::String (index) == "0")
                EXPECT_EQ (run.fact ("result"), std::to_string (kResultOk));
            else
                EXPECT_TRUE (result == kInvalidArgument || result == kResultFalse) << "result " << run.fact ("result");
        }
    }
}

//==============================================================================
// A generic editor's way with typed text: the host applies what the controller read, whatever
// the call answered; then it sends a NaN.
TEST (BareVst3Host, TextWithoutAFiniteNumberLeavesAContinuousParameterAsItWas)
{
    const juce::StringArray switchNames { "Off", "On" };
    const juce::StringArray typeNames { "Sine", "Sweep", "White Noise", "Pink Noise", "Silence" };
    const juce::StringArray stereoNames { "Mono", "Anti-Phase", "L Only", "R Only", "Decorrelated", "Quadrature" };
    const juce::StringArray garbage { "", "abc", "nan", "inf" };

    juce::StringArray texts (garbage);
    texts.add ("-6 dB");
    texts.addArray (switchNames);
    texts.addArray (typeNames);
    texts.addArray (stereoNames);

    juce::StringArray arguments { "texts", bundle() };
    arguments.addArray (texts);
    const auto run = runHost (arguments);
    ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;

    // What "-6 dB" reads as on each continuous parameter: -6 in its range, else its nearest end.
    const std::map<juce::String, double> minusSix {
        { "Gain", 54.0 / 72.0 },
        { "Dry/Wet", 0.0 },
        { "Transient Length", 0.0 },
        { "Test Freq", 0.0 },
        { "Test Level", 54.0 / 60.0 },
        { "Sweep Rate", 0.0 },
        { "DC Offset", (1.0 - std::pow (0.6, 0.4)) / 2.0 },
    };
    const std::map<juce::String, juce::StringArray> valueNames {
        { "Bypass", switchNames }, { "mid", switchNames }, { "Side", switchNames }, { "Test Signal", switchNames },
        { "Test Type", typeNames }, { "Stereo", stereoNames },
    };

    int parameters = 0;
    for (const auto& [key, value] : run.facts)
    {
        if (key.rfind ("param|", 0) != 0)
            continue;

        ++parameters;
        const juce::String title (key.substr (6));
        const auto stepCount = (int) numbers (value).at (1);
        const auto continuous = stepCount == 0;
        SCOPED_TRACE (title);
        EXPECT_EQ (continuous, minusSix.count (title) == 1);

        for (const auto& text : texts)
        {
            SCOPED_TRACE ("\"" + text + "\"");
            const auto reading = textReading (run, title, text);
            ASSERT_TRUE (reading.reported);
            const auto [result, before, after] = reading.facts;

            EXPECT_TRUE (std::isfinite (after) && after >= 0.0 && after <= 1.0) << after;

            if (continuous && text == "-6 dB")
            {
                EXPECT_EQ (result, kResultOk);
                EXPECT_NEAR (after, minusSix.at (title), 1e-5);
            }
            else if (continuous)
            {
                EXPECT_EQ (result, kResultFalse);
                EXPECT_EQ (after, before);
            }
            else if (const auto index = valueNames.at (title).indexOf (text); index >= 0)
            {
                EXPECT_EQ (result, kResultOk);
                EXPECT_NEAR (after, (double) index / stepCount, 1e-6);
            }
        }

        const auto nan = numbers (run.fact ("nan|" + title.toStdString()));
        ASSERT_EQ (nan.size(), 2u);
        EXPECT_EQ (nan[1], nan[0]) << "a NaN from the host reached the stored value";
    }
    EXPECT_EQ (parameters, 13);
}

//==============================================================================
// Each text is typed with the parameter at its last step, so a text taken as the first item
// or as off shows.
TEST (BareVst3Host, SwitchesAndChoicesTakeOnlyTheirValueNamesAndStepNumbers)
{
    const std::map<juce::String, juce::StringArray> valueNames {
        { "Bypass", { "Off", "On" } }, { "mid", { "Off", "On" } }, { "Side", { "Off", "On" } }, { "Test Signal", { "Off", "On" } },
        { "Test Type", { "Sine", "Sweep", "White Noise", "Pink Noise", "Silence" } },
        { "Stereo", { "Mono", "Anti-Phase", "L Only", "R Only", "Decorrelated", "Quadrature" } },
    };
    const std::map<juce::String, int> switchWords { { "on", 1 }, { "YES", 1 }, { "True", 1 }, { "off", 0 }, { "No", 0 }, { "FALSE", 0 } };

    // The texts each parameter takes, with the step each names.
    std::map<juce::String, std::map<juce::String, int>> accepted;
    for (const auto& [title, names] : valueNames)
    {
        auto& steps = accepted[title];
        for (int step = 0; step < names.size(); ++step)
        {
            for (const auto& name : { names[step], names[step].toLowerCase(), names[step].toUpperCase() })
                steps[name] = step;
            steps[juce::String (step)] = step;
        }
        if (names.size() == 2)
            for (const auto& [word, step] : switchWords)
                steps[word] = step;
    }

    juce::StringArray texts { "", " ", "abc", "nan", "inf", "-", ".", "-1", "0.5", "1abc", "6", "1e999" };
    for (const auto& [title, steps] : accepted)
        for (const auto& [text, step] : steps)
            texts.addIfNotAlreadyThere (text);

    juce::StringArray arguments { "textsfrom", bundle(), "1" };
    arguments.addArray (texts);
    const auto run = runHost (arguments);
    ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;

    for (const auto& [title, steps] : accepted)
    {
        SCOPED_TRACE (title);
        const auto info = numbers (run.fact ("param|" + title.toStdString()));
        ASSERT_EQ (info.size(), 2u);
        const auto stepCount = (int) info[1];
        ASSERT_EQ (stepCount, valueNames.at (title).size() - 1);

        for (const auto& text : texts)
        {
            SCOPED_TRACE ("\"" + text + "\"");
            const auto reading = textReading (run, title, text);
            ASSERT_TRUE (reading.reported);
            const auto [result, before, after] = reading.facts;
            ASSERT_EQ (before, 1.0);

            if (const auto found = steps.find (text); found != steps.end())
            {
                EXPECT_EQ (result, kResultOk);
                EXPECT_NEAR (after, (double) found->second / stepCount, 1e-6);
            }
            else
            {
                EXPECT_EQ (result, kResultFalse);
                EXPECT_EQ (after, before) << "a text that names no value moved the parameter";
            }
        }
    }
}

//==============================================================================
TEST (BareVst3Host, NonFiniteValuesSetOnTheControllerAreRefusedWithAnErrorCode)
{
    const auto run = runHost ({ "texts", bundle() });
    ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;

    int parameters = 0;
    for (const auto& [key, value] : run.facts)
    {
        if (key.rfind ("set|", 0) != 0)
            continue;

        ++parameters;
        SCOPED_TRACE (key);
        const auto fact = numbers (value);
        ASSERT_EQ (fact.size(), 3u);
        EXPECT_TRUE ((int) fact[0] == kResultFalse || (int) fact[0] == kInvalidArgument) << "answered " << fact[0];
        EXPECT_EQ (fact[2], fact[1]);
    }
    EXPECT_EQ (parameters, 13 * 3);
}

//==============================================================================
// NaN, +Inf and -Inf in the automation that process() receives, with each parameter at its
// default and moved away from it: what plays, the controller's value and the reloaded state
// stay as they were before the point.
namespace
{
    void expectNonFinitePointsChangeNothing (const HostRun& run)
    {
        ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;
        EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;

        int cases = 0;
        for (const auto& [key, value] : run.facts)
        {
            const auto end = key.size() >= 7 ? key.substr (key.size() - 7) : std::string();
            if (key.rfind ("auto|", 0) != 0 || end != "|before")
                continue;

            ++cases;
            const auto name = key.substr (5, key.size() - 5 - 7);
            SCOPED_TRACE (name);
            const auto before = numbers (value);
            ASSERT_EQ (before.size(), 2u);

            for (const char* junk : { "nan", "+inf", "-inf" })
            {
                SCOPED_TRACE (junk);
                const auto after = numbers (run.fact ("auto|" + name + "|" + junk));
                ASSERT_EQ (after.size(), 3u);
                EXPECT_NEAR (after[0], before[0], 1e-6 + 1e-4 * before[0]) << "what plays changed";
                EXPECT_EQ (after[1], before[1]) << "the controller's value changed";
                EXPECT_TRUE ((int) after[2] == kResultFalse || (int) after[2] == kInvalidArgument) << "answered " << after[2];
            }

            // A restored state starts with the test signal off, by design.
            if (name == "Test Signal|moved")
                continue;

            const auto reload = numbers (run.fact ("auto|" + name + "|reload"));
            ASSERT_EQ (reload.size(), 2u);
            EXPECT_NEAR (reload[0], before[0], 1e-6 + 1e-4 * before[0]) << "the reloaded state plays otherwise";
            // The state keeps the value rounded to the parameter's step.
            EXPECT_NEAR (reload[1], before[1], 0.01) << "the reloaded state holds another value";
        }
        EXPECT_EQ (cases, 13 * 2);
    }
}

TEST (BareVst3Host, NonFiniteAutomationPointsChangeNeitherTheSoundNorTheSavedState)
{
    expectNonFinitePointsChangeNothing (runHost ({ "automation", bundle() }));
}

TEST (BareVst3Host, NonFiniteAutomationPointsAreCleanUnderAddressSanitizer)
{
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectNonFinitePointsChangeNothing (runHost (tessaron::test::addressSanitizedBareVst3Host(),
                                                 { "automation", tessaron::test::addressSanitizedVst3Bundle().getFullPathName() }));
}

//==============================================================================
// Messages a host may send to a component that no controller is connected to. Only the
// controller's own message, carried by the host, links the two.
namespace
{
    void expectMessagesAreTakenOnlyFromALiveController (const juce::File& host, const juce::File& plugin)
    {
        for (const char* kind : { "none", "junk", "zero", "unrelated", "released", "live" })
        {
            SCOPED_TRACE (kind);
            const auto run = runHost (host, { "notify", plugin.getFullPathName(), kind });
            EXPECT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;
            EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;
            EXPECT_NEAR (std::strtod (run.fact ("peak").c_str(), nullptr), 0.5, 0.01) << run.output;
            EXPECT_EQ (run.fact ("parameters"), juce::String (kind) == "live" ? "13" : "0");
        }
    }
}

TEST (BareVst3Host, AMessageLinksTheComponentOnlyToAControllerThatStillLives)
{
    expectMessagesAreTakenOnlyFromALiveController (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle());
}

TEST (BareVst3Host, AMessageToTheComponentIsCleanUnderAddressSanitizer)
{
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectMessagesAreTakenOnlyFromALiveController (tessaron::test::addressSanitizedBareVst3Host(),
                                                   tessaron::test::addressSanitizedVst3Bundle());
}

//==============================================================================
// The component's state saved into a host's stream that takes only part of what it is given,
// as a full disk does or a stream that passes on a few bytes a write. A state the stream took
// whole, in as many writes as that needed, is answered kResultOk and loads back as it was;
// one the stream stopped taking is answered with an error, whatever the stream answered.
namespace
{
    struct ShortStream
    {
        const char* name;
        const char* capacity;  // bytes in all: a number, "state" for the state's own size, "any"
        const char* perCall;   // bytes a write: a number or "any"
        const char* whenFull;  // the stream's answer to a write it takes nothing of
        int kept;              // what the stream keeps, -1: the whole state
    };

    const ShortStream shortStreams[] = {
        { "a full disk after byte 40 that answers ok",    "40",    "any", "ok",    40 },
        { "a full disk after byte 40 that answers false", "40",    "any", "false", 40 },
        { "5 bytes a write up to byte 40",                "40",    "5",   "ok",    40 },
        { "5 bytes a write",                              "any",   "5",   "ok",    -1 },
        { "room for the state and no more",               "state", "any", "ok",    -1 },
        { "nothing taken, answering ok",                  "0",     "any", "ok",    0 },
        { "every write refused",                          "0",     "any", "false", 0 },
    };

    void expectOnlyAWholeStateIsReportedSaved (const juce::File& host, const juce::File& plugin)
    {
        for (const auto& c : shortStreams)
        {
            SCOPED_TRACE (c.name);
            const auto run = runHost (host, { "state", plugin.getFullPathName(), c.capacity, c.perCall, c.whenFull });
            ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;
            EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;

            ASSERT_EQ (run.fact ("whole|result"), std::to_string (kResultOk));
            const auto size = std::atoi (run.fact ("whole|size").c_str());
            ASSERT_GT (size, 40);
            const auto kept = std::atoi (run.fact ("kept").c_str());
            EXPECT_EQ (run.fact ("prefix"), "1") << "the stream holds bytes that are not the state's";

            if (c.kept < 0)
            {
                EXPECT_EQ (run.fact ("result"), std::to_string (kResultOk));
                EXPECT_EQ (kept, size);
                EXPECT_EQ (run.fact ("same"), "1");
                EXPECT_EQ (run.fact ("reloaded|result"), std::to_string (kResultOk));
                EXPECT_GT (std::atoi (run.fact ("reloaded|moved").c_str()), 0) << "the state holds only defaults";
                EXPECT_EQ (run.fact ("reloaded|differing"), "none") << "the state loaded back holds other values";
            }
            else
            {
                EXPECT_EQ (run.fact ("result"), std::to_string (kResultFalse)) << kept << " of " << size << " bytes kept";
                EXPECT_EQ (kept, c.kept) << "the stream was left before it was full";
            }
        }
    }
}

TEST (BareVst3Host, AStateIsReportedSavedOnlyWhenTheHostsStreamTookAllOfIt)
{
    expectOnlyAWholeStateIsReportedSaved (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle());
}

TEST (BareVst3Host, AStateSavedIntoAShortStreamIsCleanUnderAddressSanitizer)
{
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectOnlyAWholeStateIsReportedSaved (tessaron::test::addressSanitizedBareVst3Host(),
                                          tessaron::test::addressSanitizedVst3Bundle());
}

//==============================================================================
// The state loaded back into a fresh instance from a host's stream that gives fewer bytes a
// read than it is asked for, as a stream that passes on a few bytes at a time does, with and
// without a size it reports. A state the stream gave whole loads as it was saved; one the
// stream ended before the size it reported is refused, and the instance keeps what it had.
namespace
{
    struct ShortReadCase
    {
        const char* name;
        const char* perRead;  // bytes a read: a number or "any"
        const char* size;     // the size it reports: "none", "state", "state+N"
        const char* held;     // where it ends: "state", "state-N", "half"
        const char* atEnd;    // its answer to a read that reaches its end
        bool loads;
    };

    const ShortReadCase shortReads[] = {
        { "all at once, size known",                           "any", "state",     "state",   "ok",    true },
        { "5 bytes a read, size known",                        "5",   "state",     "state",   "ok",    true },
        { "1 byte a read, size known",                         "1",   "state",     "state",   "ok",    true },
        { "5 bytes a read, no size",                           "5",   "none",      "state",   "ok",    true },
        { "1 byte a read, no size",                            "1",   "none",      "state",   "ok",    true },
        { "no size, false for the read that reaches its end",  "any", "none",      "state",   "false", true },
        { "5 bytes a read, false for the read at its end",     "5",   "state",     "state",   "false", true },
        // A section of a larger stream reports the larger one's size.
        { "5 bytes a read, size beyond what it holds",         "5",   "state+100", "state",   "ok",    true },
        { "ends at half the size it reported",                 "5",   "state",     "half",    "ok",    false },
        { "ends at half, false for the read at its end",       "any", "state",     "half",    "false", false },
        { "ends 4 bytes before the size it reported",          "any", "state",     "state-4", "ok",    false },
        { "1 byte a read, ends 4 bytes before its size",       "1",   "state",     "state-4", "ok",    false },
        { "gives nothing of the size it reported",             "any", "state",     "0",       "ok",    false },
    };

    void expectOnlyAWholeStateIsLoaded (const juce::File& host, const juce::File& plugin)
    {
        for (const auto& c : shortReads)
        {
            SCOPED_TRACE (c.name);
            const auto run = runHost (host, { "load", plugin.getFullPathName(), c.perRead, c.size, c.held, c.atEnd });
            ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;
            EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;

            ASSERT_EQ (run.fact ("whole|result"), std::to_string (kResultOk));
            ASSERT_NE (run.fact ("moved"), "none") << "the saved state holds only defaults";

            if (c.loads)
            {
                EXPECT_EQ (run.fact ("result"), std::to_string (kResultOk)) << run.output;
                EXPECT_EQ (run.fact ("given"), run.fact ("whole|size"));
                EXPECT_EQ (run.fact ("differing"), "none") << "the state loaded holds other values";
            }
            else
            {
                EXPECT_EQ (run.fact ("result"), std::to_string (kResultFalse)) << run.output;
                EXPECT_EQ (run.fact ("changed"), "none") << "part of a state was loaded";
            }
        }
    }
}

TEST (BareVst3Host, AStateIsLoadedOnlyWhenTheHostsStreamGaveAllOfIt)
{
    expectOnlyAWholeStateIsLoaded (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle());
}

TEST (BareVst3Host, AStateLoadedFromAShortStreamIsCleanUnderAddressSanitizer)
{
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectOnlyAWholeStateIsLoaded (tessaron::test::addressSanitizedBareVst3Host(),
                                   tessaron::test::addressSanitizedVst3Bundle());
}

//==============================================================================
// States a host restores, each into an instance whose gain was moved, from streams that
// report their size or not and tell their position or not. What is not a state of this
// plug-in as a whole is answered kResultFalse and changes nothing, even after a good state;
// a state is read from where the host's stream stands, after data of the host's own (and
// from its start when nothing can be read from there, as hosts have always been served); one
// taken in part (an entry that is no number, the display child older versions wrote) is
// answered kResultOk.
namespace
{
    // -6 dB on the gain's range of -60 to 12 dB.
    constexpr double restoredGain = 54.0 / 72.0;

    juce::MemoryBlock stateBlock (const char* root = "PluginState", int version = 1,
                                  const char* displayType = "Display", const char* dryWet = "50")
    {
        juce::XmlElement state (root);
        state.setAttribute ("version", version);
        auto* parameters = state.createNewChildElement ("Parameters");
        for (const auto& [id, value] : { std::pair { "gain", "-6" }, std::pair { "dryWet", dryWet } })
        {
            auto* parameter = parameters->createNewChildElement ("PARAM");
            parameter->setAttribute ("id", id);
            parameter->setAttribute ("value", value);
        }
        state.createNewChildElement (displayType)->setAttribute ("channelMode", 1);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    struct RestoreCase
    {
        const char* name;
        juce::MemoryBlock block;
        int hostBytes;  // the host's own bytes in front of the state; -1: none, the stream left at its end
        bool taken;
        juce::MemoryBlock earlier {};  // an earlier state in front, in place of the host's bytes
    };

    std::vector<RestoreCase> restoreCases()
    {
        juce::MemoryBlock junk (1000);
        juce::Random random (57);
        for (size_t i = 0; i < junk.getSize(); ++i)
            junk[i] = (char) random.nextInt (256);

        const juce::MemoryBlock header (stateBlock().getData(), 8);
        return {
            { "1,000 bytes of junk",                      junk,                                             0,   false },
            { "the header alone",                         header,                                           0,   false },
            { "another plug-in's root",                   stateBlock ("OtherPluginState"),                 0,   false },
            { "junk after a good state",                  junk,                                             0,   false, stateBlock() },
            { "the header alone after a good state",      header,                                           0,   false, stateBlock() },
            { "another plug-in's root after a good state", stateBlock ("OtherPluginState"),                0,   false, stateBlock() },
            { "version 2",                                stateBlock ("PluginState", 2),                   0,   false },
            { "a good state",                             stateBlock(),                                    0,   true },
            { "a good state after 100 bytes of the host", stateBlock(),                                    100, true },
            { "a good state, the stream left at its end", stateBlock(),                                    -1,  true },
            { "an entry that is no number",               stateBlock ("PluginState", 1, "Display", "loud"), 0,  true },
            { "the display child of older versions",      stateBlock ("PluginState", 1, "DisplaySettings"), 0,  true },
        };
    }

    void expectOnlyAStateIsTaken (const juce::File& host, const juce::File& plugin)
    {
        tessaron::test::TempHome home;
        const auto cases = restoreCases();

        juce::StringArray arguments { "restore", plugin.getFullPathName() };
        for (size_t index = 0; index < cases.size(); ++index)
        {
            const auto& c = cases[index];
            const auto file = home.home().getChildFile ("state" + juce::String ((int) index) + ".bin");
            file.replaceWithData (c.block.getData(), c.block.getSize());
            auto front = c.hostBytes < 0 ? juce::String ("end") : juce::String (c.hostBytes);
            if (! c.earlier.isEmpty())
            {
                const auto earlier = home.home().getChildFile ("earlier" + juce::String ((int) index) + ".bin");
                earlier.replaceWithData (c.earlier.getData(), c.earlier.getSize());
                front = earlier.getFullPathName();
            }
            arguments.add (front + ":" + file.getFullPathName());
        }

        const auto run = runHost (host, arguments);
        ASSERT_TRUE (run.exitedCleanly()) << run.ending() << "\n" << run.output;
        EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;

        for (size_t index = 0; index < cases.size(); ++index)
        {
            for (const char* stream : { "sized", "unsized", "sized-untold", "unsized-untold" })
            {
                const auto& c = cases[index];
                SCOPED_TRACE (std::string (c.name) + ", " + stream);
                const auto key = "case " + std::to_string (index + 1) + "|" + stream;
                const auto before = std::strtod (run.fact (key + "|before").c_str(), nullptr);
                const auto after = std::strtod (run.fact (key + "|after").c_str(), nullptr);
                ASSERT_GT (std::abs (before - restoredGain), 0.01) << "the gain was not moved first";

                EXPECT_EQ (run.fact (key + "|result"), std::to_string (c.taken ? kResultOk : kResultFalse));
                EXPECT_NEAR (after, c.taken ? restoredGain : before, 1e-6) << (c.taken ? "the state's gain was not loaded" : "the gain changed");
            }
        }
    }
}

TEST (BareVst3Host, OnlyAStateOfItsOwnIsAnsweredAsTakenAndItIsReadFromWhereTheStreamStands)
{
    expectOnlyAStateIsTaken (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle());
}

TEST (BareVst3Host, StatesRestoredAfterTheHostsBytesAreCleanUnderAddressSanitizer)
{
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectOnlyAStateIsTaken (tessaron::test::addressSanitizedBareVst3Host(), tessaron::test::addressSanitizedVst3Bundle());
}

//==============================================================================
// A host whose frame offers no run loop: the plug-in's own message thread paints the editor
// while the host attaches the view, asks it for sizes and removes it from its own thread, a
// hundred times over. Under AddressSanitizer a round costs a few times as much and a leak or
// a use after free shows within the first rounds: ten are run there, so it holds on a busy
// machine.
namespace
{
    void expectTheViewLivesThroughEveryRound (const juce::File& host, const juce::File& plugin, int rounds)
    {
        tessaron::test::TempHome home;
        {
            ScopedSettings settings;
            settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
        }

        // Each round reports itself, so a round that takes three minutes has hung.
        const auto run = runHost (host, { "cycle", plugin.getFullPathName(), juce::String (rounds) }, 180000);
        ASSERT_TRUE (run.exitedCleanly()) << run.ending() << " after round " << run.fact ("round") << "\n" << run.output;
        EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;
        EXPECT_EQ (run.fact ("attached"), std::to_string (rounds));
        EXPECT_EQ (run.fact ("resized"), std::to_string (rounds * 12));
        EXPECT_EQ (run.fact ("removed"), std::to_string (rounds));
        EXPECT_EQ (run.fact ("done"), "1");
    }
}

TEST (BareVst3Host, AViewInAFrameWithoutARunLoopIsAttachedResizedAndRemovedAHundredTimes)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    expectTheViewLivesThroughEveryRound (tessaron::test::bareVst3Host(), tessaron::test::vst3Bundle(), 100);
}

TEST (BareVst3Host, AViewInAFrameWithoutARunLoopIsCleanUnderAddressSanitizer)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";
    if (! tessaron::test::addressSanitizedBareVst3Host().existsAsFile())
        GTEST_SKIP() << "this build makes no address-sanitised plug-in";

    expectTheViewLivesThroughEveryRound (tessaron::test::addressSanitizedBareVst3Host(), tessaron::test::addressSanitizedVst3Bundle(), 10);
}
