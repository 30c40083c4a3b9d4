// Hostile bytes handed to the processor and to the outside-document reader, each at a heap
// block of exactly its size, so AddressSanitizer (the concurrency programs include this
// file) sees any read past it.
#include "core/DisplayStateKeys.h"
#include "core/ExternalXml.h"
#include "core/ParameterIds.h"
#include "core/TessaronAudioProcessor.h"
#include "services/UpdateChecker.h"
#include "support/HostileXml.h"
#include "ui/ScopedSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
    namespace hostileXml = tessaron::test::hostileXml;

    // Gives the processor's state restore and ExternalXml's readers bytes copied into a heap block
    // of exactly their length. The fixture builds a temporary home and marks today's update check
    // as done in the settings, both before the processor exists. stateLoadCounter and the gain
    // parameter show whether a restore took effect: the gain is set to -7 first, and the state
    // texts used here set it to -3 when they load. Invalid UTF-8, cut-short text, impossible
    // stated lengths and oversized wrapper footers must each be ignored or taken whole, and the
    // UTF-8 check is tried on every prefix of a multi-byte string.
    const std::string multiByteText = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9d\x84\x9e "; // ü ß € and a four-byte symbol

    struct HostileStateBytes : testing::Test
    {
        // Members are built in declaration order, so the temporary home and the settings write
        // both exist before the processor is constructed.
        tessaron::test::TempHome home;
        // Today's check is done: no version-check thread outlives the test unjoined.
        const bool checkedToday = markTodaysCheckDone();
        TessaronAudioProcessor processor;

        static bool markTodaysCheckDone()
        {
            ScopedSettings settings;
            if (! settings)
                return false;
            settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
            return true;
        }

        // Reads the plain, not normalised, gain straight from the parameter tree.
        float gain() { return processor.parameters.getRawParameterValue (ParameterIds::gain)->load(); }

        void setGain (float plain)
        {
            auto* p = processor.parameters.getParameter (ParameterIds::gain);
            // setValueNotifyingHost takes a normalised value, so the plain gain is converted to
            // the 0 to 1 range first.
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        /** A copy of `bytes` in a heap block of exactly their size, as a host hands them over. */
        static std::unique_ptr<char[]> exactCopy (const std::string& bytes)
        {
            // make_unique<char[]> leaves no spare byte and no terminator, so any read past the
            // given size lands outside the block, where AddressSanitizer reports it.
            auto exact = std::make_unique<char[]> (bytes.size());
            std::memcpy (exact.get(), bytes.data(), bytes.size());
            return exact;
        }

        void restoreExactly (const std::string& bytes)
        {
            // The copy is freed as soon as the call returns, so the processor cannot keep a
            // pointer into it.
            processor.setStateInformation (exactCopy (bytes).get(), (int) bytes.size());
        }

        static bool parsesExactly (const std::string& bytes)
        {
            return ExternalXml::fromBinaryState (exactCopy (bytes).get(), (int) bytes.size()) != nullptr;
        }
    };
}

TEST_F (HostileStateBytes, StatesThatAreNotUtf8AreIgnored)
{
    for (const auto& [name, text] : hostileXml::withInvalidUtf8 (hostileXml::gainStateBefore, hostileXml::gainStateAfter))
    {
        SCOPED_TRACE (name);
        setGain (-7.0f);
        // An ignored restore leaves this counter unchanged.
        const int loads = processor.stateLoadCounter.load();

        restoreExactly (hostileXml::stateBlock (text));
        EXPECT_EQ (processor.stateLoadCounter.load(), loads) << "ignored";
        EXPECT_NEAR (gain(), -7.0f, 1e-4f);

        // Cut where the block says the text ends, with nothing after it.
        auto unterminated = hostileXml::stateBlock (text);
        unterminated.pop_back();
        restoreExactly (unterminated);
        EXPECT_EQ (processor.stateLoadCounter.load(), loads) << "ignored without its null byte";
    }

    // Text in other scripts, written as UTF-8 is, still loads.
    restoreExactly (hostileXml::stateBlock (hostileXml::gainStateBefore + multiByteText + hostileXml::gainStateAfter));
    EXPECT_NEAR (gain(), -3.0f, 1e-4f);
    EXPECT_EQ (processor.getDisplayState().getProperty (DisplayStateKeys::refFilePath).toString(),
               juce::String::fromUTF8 (("/music/" + multiByteText + "mix.wav").c_str()));
}

TEST_F (HostileStateBytes, LengthsThatReachPastTheBlockReadNothingOutsideIt)
{
    const auto text = hostileXml::gainStateBefore + hostileXml::gainStateAfter;
    const auto plain = hostileXml::stateBlock (text);
    // The largest positive 32-bit length; 0x80000000 in the cases below is the same field read as
    // a negative number.
    constexpr auto maxLength = (std::uint32_t) std::numeric_limits<std::int32_t>::max();

    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads; // plainly, as the text the block holds
    };

    const Case cases[] = {
        { "stated length past the block", hostileXml::stateBlock (text, maxLength), true },
        { "stated length negative", hostileXml::stateBlock (text, 0x80000000u), false },
        { "stated length past a text cut short", hostileXml::stateBlock (text, maxLength).substr (0, 8 + text.size() / 2), false },
        { "stated length past the block, ending inside a sequence",
          hostileXml::stateBlock (text, maxLength).substr (0, 8 + text.size()) + "\xf4", false },
        { "a footer whose size wraps, taken whole", hostileXml::withWrapperFooter (hostileXml::stateBlock (text, maxLength), ~0ull), true },
        { "a footer too long by 1 MiB, taken whole", hostileXml::withWrapperFooter (plain, plain.size() + (1u << 20)), true },
        { "only the magic and part of a length", plain.substr (0, 6), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setGain (-7.0f);
        const int loads = processor.stateLoadCounter.load();

        restoreExactly (c.bytes);
        // A case that loads does so exactly once and moves the gain to -3; one that does not
        // leaves both the counter and the gain as they were. fromBinaryState must agree with the
        // processor on every case.
        EXPECT_EQ (processor.stateLoadCounter.load(), loads + (c.loads ? 1 : 0));
        EXPECT_NEAR (gain(), c.loads ? -3.0f : -7.0f, 1e-4f);
        EXPECT_EQ (parsesExactly (c.bytes), c.loads);
    }
}

TEST_F (HostileStateBytes, FilesThatAreNotUtf8AreRefusedByTheReader)
{
    const auto folder = home.home().getChildFile ("documents");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("document.xml");

    const std::string before = "<PROPERTIES><VALUE name=\"lastPreset\" val=\"";
    const std::string after = "Bus\"/></PROPERTIES>";

    // Each invalid variant replaces the whole file, and both readers must refuse it.
    for (const auto& [name, bytes] : hostileXml::withInvalidUtf8 (before, after))
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (ExternalXml::readFile (file, folder), nullptr);
        EXPECT_FALSE (ExternalXml::readFileText (file, folder).has_value());
    }

    const auto valid = before + multiByteText + after;
    ASSERT_TRUE (file.replaceWithData (valid.data(), valid.size()));
    const auto xml = ExternalXml::readFile (file, folder);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("val"), juce::String::fromUTF8 ((multiByteText + "Bus").c_str()));
    EXPECT_TRUE (ExternalXml::readFileText (file, folder).has_value());
}

TEST_F (HostileStateBytes, TheUtf8CheckReadsOnlyTheBytesItIsGiven)
{
    // Every cut of one- to four-byte sequences, each in a block of exactly its size: only the
    // cuts between sequences are UTF-8.
    const std::string text = "a" + multiByteText + "z";
    std::vector<size_t> boundaries;
    // Any index not on a continuation byte (binary 10xxxxxx) is a boundary, and so is the end; for
    // "a" followed by a two-byte letter, lengths 0, 1 and 3 are boundaries and 2 is not.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char> (text[i]) & 0xc0) != 0x80)
            boundaries.push_back (i);

    // Length 0 is included, so an empty block of zero bytes must be reported as valid UTF-8.
    for (size_t length = 0; length <= text.size(); ++length)
    {
        const auto exact = exactCopy (text.substr (0, length));
        const bool isBoundary = std::find (boundaries.begin(), boundaries.end(), length) != boundaries.end();
        EXPECT_EQ (ExternalXml::isValidUtf8 (exact.get(), length), isBoundary) << "first " << length << " bytes";
    }
}
