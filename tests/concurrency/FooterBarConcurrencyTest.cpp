#include "editor/BarTestSupport.h"
#include "editor/FooterBar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Host automation of the two output parameters on another thread while the message
// thread clicks the speaker zones and the footer's timer brings values to the buttons.
TEST (FooterBarConcurrency, OutputAutomationWhileTheMessageThreadToggles)
{
    bartest::QuietProcessorHome quiet;
    TessaronAudioProcessor processor;
    bartest::RecordingVisualiser spectrum, scope;
    FooterBar footer (processor, processor.parameters, &spectrum, &scope);

    auto* primary = processor.parameters.getParameter ("outputPrimaryEnable");
    auto* secondary = processor.parameters.getParameter ("outputSecondaryEnable");
    ASSERT_NE (primary, nullptr);
    ASSERT_NE (secondary, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> changes { 0 };

    std::thread automation ([&]
    {
        const juce::String primaryId ("outputPrimaryEnable");

        for (int i = 0; ! done.load(); ++i, ++changes)
        {
            primary->setValueNotifyingHost ((i & 1) != 0 ? 1.0f : 0.0f);
            secondary->setValueNotifyingHost ((i & 2) != 0 ? 1.0f : 0.0f);
            footer.parameterChanged (primaryId, (i & 4) != 0 ? 1.0f : 0.0f);

            if ((i % 16) == 0)
                std::this_thread::yield();
        }
    });

    for (int i = 0; i < 200 || changes.load() < 2000; ++i)
    {
        footer.toggleOutput ((i & 1) != 0);
        footer.syncOutputButtons();
        uitest::pumpMessages (1);
    }

    done = true;
    automation.join();

    // Once automation stops, the icons settle on the parameters' values. A parameter that
    // already holds the value it is set to sends no notice, and the icon may still show the
    // last injected one: pass through the other value so that each final value is announced.
    primary->setValueNotifyingHost (1.0f);
    primary->setValueNotifyingHost (0.0f);
    secondary->setValueNotifyingHost (0.0f);
    secondary->setValueNotifyingHost (1.0f);
    uitest::waitFor ([&] { return ! footer.primaryButton.secondaryState && footer.secondaryButton.secondaryState; });
    EXPECT_FALSE (footer.primaryButton.secondaryState);
    EXPECT_TRUE (footer.secondaryButton.secondaryState);
}
