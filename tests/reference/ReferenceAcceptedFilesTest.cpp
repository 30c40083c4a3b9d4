#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <string_view>

// What the loader accepts it plays as it measured it: a file whose decoder refuses most of its
// packets is refused, not drawn and then looped as silence.
namespace acceptedfiles
{
    constexpr double rate = 44100.0;

    /** Where a text first stands in the bytes (they must hold it). */
    size_t offsetOf (const juce::MemoryBlock& data, const char* text)
    {
        const auto at = std::string_view (static_cast<const char*> (data.getData()), data.getSize()).find (text);
        EXPECT_NE (at, std::string_view::npos) << text;
        return at;
    }

    /** Stereo pink noise of the given length and level, with a tremolo, as sox makes it. */
    juce::File pinkNoise (const reftest::Fixtures& files, const juce::String& name, double seconds, double volume)
    {
        const auto target = files.file (name + ".wav");
        EXPECT_TRUE (reftest::Fixtures::run ({ "sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", target.getFullPathName(),
                                               "synth", juce::String (seconds), "pinknoise", "vol", juce::String (volume), "tremolo", "3", "60" }));
        return target;
    }

    TEST (ReferenceAcceptedFiles, AFileWhoseDecoderRefusesMostOfItIsRefusedOrLoopsWhatWasMeasured)
    {
        reftest::Fixtures files;

        // Microsoft ADPCM with 256 bytes gone early in its data: every block after the cut
        // starts in the middle of one, and the decoder refuses most of them.
        const auto adpcm = files.convert (pinkNoise (files, "quiet", 12.0, 0.01), "adpcm.wav", { "-c:a", "adpcm_ms" });
        const auto cut = files.rewrite (adpcm, "cut.wav", [] (juce::MemoryBlock& data)
        {
            data.removeSection (offsetOf (data, "data") + 8 + 124, 256);
        });

        // AAC whose index has one packet's size a bit off: the packets after it in its chunk
        // are read from the wrong bytes.
        const auto aac = files.convert (pinkNoise (files, "loud", 12.0, 0.5), "aac.m4a", { "-c:a", "aac", "-b:a", "192k" });
        const auto withSize = [&] (int entry, int bit)
        {
            return files.rewrite (aac, "stsz-" + juce::String (entry) + "-" + juce::String (bit) + ".m4a", [=] (juce::MemoryBlock& data)
            {
                const auto sizes = offsetOf (data, "stsz") + 16;
                ASSERT_LT (entry, (int) juce::ByteOrder::bigEndianInt (static_cast<const char*> (data.getData()) + sizes - 4));
                data[sizes + 4 * (size_t) entry + 3 - (size_t) bit / 8] ^= (char) (1 << (bit % 8));
            });
        };

        ReferenceFileLoader loader;

        for (const auto& file : { cut, withSize (10, 3), withSize (250, 9) })
        {
            SCOPED_TRACE (file.getFileName());
            const auto analysis = reftest::analyse (loader, file);

            if (analysis.valid)
                EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
            else
                EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText));
        }
    }
}
