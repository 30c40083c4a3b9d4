#include "core/TessaronDSP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Mode changes, parameter setters and filter-record writes from other threads while the
// audio thread processes blocks: under AddressSanitizer nothing may leak or be used after
// it was freed, under ThreadSanitizer nothing may race.
TEST (EngineConcurrency, ModeChangesAndSettersWhileProcessing)
{
    TessaronDSP dsp;
    dsp.setGainDb (0.0f);
    dsp.prepare ({ 48000.0, 256, 2 });

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread messageThread ([&]
    {
        // Keep changing until the audio thread has really run alongside, however loaded the machine.
        for (int i = 0; i < 5000 || blocks.load() < 200; ++i)
        {
            std::this_thread::yield();
            dsp.setChannelMode (i % 5);
            dsp.setFilterA ((i % 3) != 0, 200.0f + (float) (i % 1000), 1.0f + (float) (i % 7));
            dsp.setFilterB ((i % 4) != 0, 5000.0f - (float) (i % 1000), 2.0f, (i % 2) == 0);
        }
        done = true;
    });

    std::thread parameterThread ([&]
    {
        for (int i = 0; ! done; ++i)
        {
            dsp.setGainDb (-(float) (i % 60));
            dsp.setDryWet ((float) (i % 101) / 100.0f);
            dsp.setBypass ((i % 97) == 0);
            dsp.setOutputPrimaryEnabled ((i % 3) != 0);
            dsp.setOutputSecondaryEnabled ((i % 5) != 0);
            dsp.setTransientLengthMs (0.1f + (float) (i % 100) * 0.1f);
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; ! done; ++block, ++blocks)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (block * 256 + i) + (float) c));
        dsp.process (buffer);
        (void) dsp.getMidPeakDb();
        (void) dsp.meter.momentaryLufs.load();
    }

    messageThread.join();
    parameterThread.join();
    EXPECT_GE (blocks.load(), 200);

    // The last mode given is the one the audio thread ends up running.
    dsp.setChannelMode (2);
    dsp.process (buffer);
    EXPECT_EQ (dsp.getChannelMode(), 2);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0)));
}
