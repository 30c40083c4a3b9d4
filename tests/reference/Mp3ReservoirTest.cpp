/*
 * Checks Mp3Reservoir's verdict on each packet of a stream, using MPEG-1 layer III frames built
 * bit by bit with chosen side information, text junk, tags and zero-led packets. The parameterised
 * test runs each case's packets through one restarted reservoir, with the next packet as
 * look-ahead when the case asks for it. After a packet marked as refused it calls refused(), which
 * can change the verdict on the next packet. Further tests check startsWithJunk,
 * startsWithLayerThree, and the in-doubt and silent flags left after a look-ahead run.
 */
#include "reference/mpeg/Mp3Reservoir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;
    using Verdict = Mp3Reservoir::Verdict;

    // Side information for the last of a frame's four granule entries; with the defaults it is an
    // ordinary long-block granule that every case accepts.
    struct Granule
    {
        int bigValues = 100;
        int compress = 0;       // scalefac_compress
        int blockType = -1;     // of a switched window; -1 for none
    };

    /** An MPEG-1 layer III frame, stereo, 128 kbit/s at 48 kHz (384 bytes, 348 of main data),
        whose main data begins `mainDataBegin` bytes back; each granule holds `length` bits at
        `gain`, the last one as `last` says. */
    Bytes frame (int mainDataBegin, int gain = 180, int length = 600, Granule last = {})
    {
        // The 0x55 fill stands for the main data; the 32 bytes after the 4-byte header are zeroed
        // so that put can OR the side information in, leaving 384 - 36 = 348 bytes of main data.
        Bytes bytes (384, 0x55);
        bytes[0] = 0xff; bytes[1] = 0xfb; bytes[2] = 0x94; bytes[3] = 0x64;
        std::fill (bytes.begin() + 4, bytes.begin() + 36, 0);
        int position = 4 * 8;

        // Writes the low `count` bits of value at `position`, most significant bit first, and
        // moves `position` past them; put (5, 3) at bit 32 sets byte 4 to 0xa0. Bits can only be
        // set, so the target must be zero first.
        const auto put = [&] (int value, int count)
        {
            for (int i = count - 1; i >= 0; --i, ++position)
                if (((value >> i) & 1) != 0)
                    bytes[(size_t) (position >> 3)] |= (uint8_t) (0x80 >> (position & 7));
        };

        // Nine bits, so main data can begin from 0 to 511 bytes back, as the first case's 511
        // uses.
        put (mainDataBegin, 9);
        put (0, 3 + 8);   // private bits, scale factor selection

        // Each entry is 12 + 9 + 8 + 4 + 1 + 2 + 23 = 59 bits, so 20 + 4 x 59 = 256 bits fill the
        // 32 bytes of side information exactly.
        for (int granule = 0; granule < 4; ++granule)
        {
            const auto g = granule == 3 ? last : Granule {};
            put (length, 12);   // part2_3_length
            put (g.bigValues, 9);
            put (gain, 8);
            put (g.compress, 4);
            put (g.blockType >= 0 ? 1 : 0, 1);
            put (g.blockType >= 0 ? g.blockType : 0, 2);
            put (0, 20 + 3);
        }

        return bytes;
    }

    // Pads to `size` bytes of '!' after the string, so a short tag marker still makes a full
    // packet; the string must not be longer than size.
    Bytes text (const std::string& s, size_t size = 200)
    {
        Bytes bytes (size, 0x21);
        std::copy (s.begin(), s.end(), bytes.begin());
        return bytes;
    }

    // Seven zero bytes ahead of a frame header, as between parts of a broken stream.
    Bytes zerosThen (Bytes bytes)
    {
        bytes.insert (bytes.begin(), 7, 0);
        return bytes;
    }

    struct Step
    {
        Bytes packet;
        Verdict verdict;
        bool refusedByDecoder = false;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool lookAhead = false;   // each packet is judged beside the next, as the reader does
    };

    void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }

    // Starts with neither a frame header nor a tag, which the junk test below confirms.
    const Bytes junk = text ("\x13\x8a\x77junk from a broken download");

    // Each case runs in order on one reservoir. Worked for the look-ahead cases: four 600-bit
    // granules take 300 bytes, and 348 bytes of main data plus 100 back make 448. So 448 - 300 =
    // 148 is the furthest back the next frame's data may begin, and 149 overlaps by one byte.
    const Case cases[] = {
        { "framesInARowDecodeAsTheyCome", { { frame (0), Verdict::decode }, { frame (120), Verdict::decode }, { frame (511), Verdict::decode } } },
        { "afterJunkTheNextFrameGoesToAnEmptiedDecoder", { { frame (0), Verdict::decode }, { junk, Verdict::decode }, { frame (20), Verdict::decodeAfresh }, { frame (20), Verdict::decode } } },
        { "afterJunkEvenAFrameOfItsOwnData", { { frame (0), Verdict::decode }, { junk, Verdict::decode }, { frame (0), Verdict::decodeAfresh } } },
        { "afterARefusedFrame", { { frame (0), Verdict::decode }, { frame (30), Verdict::decode, true }, { frame (30), Verdict::decodeAfresh } } },
        { "afterZerosBeforeAHeader", { { frame (0), Verdict::decode }, { zerosThen (frame (10)), Verdict::decodeAfresh } } },
        { "aTagBetweenPartsBreaksNothing", { { frame (0), Verdict::decode }, { text ("ID3\x04"), Verdict::decode, true }, { frame (40), Verdict::decode } } },
        { "aTagInPiecesBreaksNothing", { { frame (0), Verdict::decode }, { text ("ID3\x04"), Verdict::decode, true }, { junk, Verdict::decode, true },
                                          { zerosThen (frame (0)), Verdict::decode }, { junk, Verdict::decode }, { frame (0), Verdict::decodeAfresh } } },
        // What a fresh decoder lacks, it leaves silent itself.
        { "aFrameReachingBackFromAFreshDecoder", { { frame (400), Verdict::decode }, { frame (300), Verdict::decode } } },
        // The standard allows every gain; a full-scale click in short blocks reaches 244.
        { "everyGainIsDecoded", { { frame (0, 216), Verdict::decode }, { frame (10, 244), Verdict::decode }, { frame (20, 255), Verdict::decode },
                                  { frame (20, 0), Verdict::decode } } },
        { "layerTwoKeepsNoReservoir", { { frame (0), Verdict::decode }, { Bytes { 0xff, 0xfd, 0x94, 0x64, 0, 0, 0, 0 }, Verdict::decode }, { frame (10), Verdict::decode } } },

        // Side information no encoder writes, from a flipped bit.
        // 4 x 600 bits fit in 348 bytes and the 100 before, up to where the next frame's data begins.
        { "granulesThatFitUpToTheNextFramesData", { { frame (100), Verdict::decode }, { frame (148), Verdict::decode }, { frame (0), Verdict::decode } }, true },
        // A next frame claiming bytes the granules still hold is another file's, joined on.
        { "aNextFrameReachingIntoTheGranules", { { frame (100), Verdict::decode }, { frame (149), Verdict::decodeAfresh }, { frame (0), Verdict::decode } }, true },
        { "aNextFrameClaimingBytesStillInUse", { { frame (0, 180, 300), Verdict::decode }, { frame (300, 180, 300), Verdict::decodeAfresh }, { frame (0), Verdict::decode } }, true },
        { "aFrameOfAnotherFileJoinedOnAfterARun", { { frame (100), Verdict::decode }, { frame (148), Verdict::decode }, { frame (400), Verdict::decodeAfresh },
                                                    { frame (448), Verdict::decode } }, true },
        // Granules that end just where the next frame's begin: main data begins 48 bytes on each
        // frame. One whose own begins 64 bytes late leaves a gap behind the frame before as wide
        // as its overlap with the next: it is the one at fault.
        { "aMainDataBeginThatIsOff", { { frame (100), Verdict::decode }, { frame (84), Verdict::decodeSilent }, { frame (196), Verdict::decodeAfresh },
                                       { frame (244), Verdict::decode } }, true },
        { "granulesLongerThanTheReservoirAndTheFrame", { { frame (100, 180, 1000), Verdict::decodeSilent }, { frame (0), Verdict::decodeAfresh } } },
        { "moreLinesThanAGranuleHas", { { frame (0, 180, 600, { 289 }), Verdict::decodeSilent }, { frame (0), Verdict::decodeAfresh } } },
        { "allTheLinesOfAGranule", { { frame (0, 180, 600, { 288 }), Verdict::decode } } },
        // 6 x 4 + 5 x 4 + 5 x 3 + 5 x 3 bits of scale factors.
        { "lengthShorterThanItsScaleFactors", { { frame (0, 180, 73, { 100, 15 }), Verdict::decodeSilent }, { frame (0), Verdict::decodeAfresh } } },
        { "lengthHoldingItsScaleFactors", { { frame (0, 180, 74, { 100, 15 }), Verdict::decode } } },
        { "aSwitchedWindowOfTheNormalType", { { frame (0, 180, 600, { 100, 0, 0 }), Verdict::decodeSilent } } },
        { "aSwitchedWindowOfShortBlocks", { { frame (0, 180, 600, { 100, 0, 2 }), Verdict::decode } } },
    };

    // The fixture holds nothing; every case makes its own reservoir in the test body.
    class Mp3ReservoirTest : public testing::TestWithParam<Case> {};

    TEST_P (Mp3ReservoirTest, TellsWhichFramesTheDecoderCanTakeAsTheyCome)
    {
        Mp3Reservoir reservoir;
        // The reservoir is restarted before the first packet, as the separate tests below do too.
        reservoir.restart();
        int step = 0;

        const auto& steps = GetParam().steps;

        for (const auto& s : steps)
        {
            // Look-ahead is given only when the case asks for it; the last packet always gets a
            // null pointer and a size of zero.
            const auto* next = GetParam().lookAhead && (size_t) step + 1 < steps.size() ? &steps[(size_t) step + 1].packet : nullptr;
            EXPECT_EQ (reservoir.admit (s.packet.data(), (int) s.packet.size(), next != nullptr ? next->data() : nullptr,
                                        next != nullptr ? (int) next->size() : 0),
                       s.verdict) << "packet " << step;

            // Refusal is reported after the verdict, so it bears on how the next packet is judged,
            // as in afterARefusedFrame.
            if (s.refusedByDecoder)
                reservoir.refused();

            ++step;
        }
    }

    // Each instance is named after its case, so every case name must be a valid, unique test name.
    INSTANTIATE_TEST_SUITE_P (Packets, Mp3ReservoirTest, testing::ValuesIn (cases),
                              [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

    TEST (Mp3Reservoir, JunkIsWhatStartsWithNeitherAFrameNorATag)
    {
        // A bare four-byte layer two header and an empty packet are not junk; a header with the
        // forbidden bit rate is.
        const std::pair<Bytes, bool> packets[] = {
            { frame (0), false },
            { zerosThen (frame (0)), false },
            { Bytes { 0xff, 0xfd, 0x94, 0x64 }, false },
            { text ("ID3\x03"), false },
            { text ("TAG"), false },
            { text ("APETAGEX"), false },
            { junk, true },
            { Bytes { 0xff, 0xfb, 0xf4, 0x64 }, true },   // the forbidden bit rate
            { Bytes {}, false },
        };

        for (const auto& [packet, isJunk] : packets)
            EXPECT_EQ (Mp3Reservoir::startsWithJunk (packet.data(), (int) packet.size()), isJunk)
                << std::hex << (int) (packet.empty() ? 0 : packet[0]);
    }

    TEST (Mp3Reservoir, AFrameOverlappingTheNextIsInDoubtUnlessItsOwnBeginIsOff)
    {
        // Admits every packet but the last, each beside its successor, then reads the flags on the
        // admitted frames.
        const auto judge = [] (const std::vector<Bytes>& run, bool& inDoubt)
        {
            Mp3Reservoir reservoir;
            reservoir.restart();

            for (size_t i = 0; i + 1 < run.size(); ++i)
                reservoir.admit (run[i].data(), (int) run[i].size(), run[i + 1].data(), (int) run[i + 1].size());

            inDoubt = reservoir.admittedInDoubt();
            return reservoir.admittedSilent();
        };

        bool inDoubt = false;
        // frame (400) claims bytes the second frame's granules still hold, so that frame is in
        // doubt but not silenced. In the second run, the frame of 84 is the one whose begin is
        // off, so it is silenced without doubt.
        EXPECT_FALSE (judge ({ frame (100), frame (148), frame (400) }, inDoubt));
        EXPECT_TRUE (inDoubt);
        EXPECT_TRUE (judge ({ frame (100), frame (84), frame (196) }, inDoubt));
        EXPECT_FALSE (inDoubt);
        EXPECT_FALSE (judge ({ frame (100), frame (148), frame (196) }, inDoubt));
        EXPECT_FALSE (inDoubt);
    }

    TEST (Mp3Reservoir, TellsALayerThreeFrameByItsWholeSideInformation)
    {
        const auto bytes = frame (300, 201);
        EXPECT_TRUE (Mp3Reservoir::startsWithLayerThree (bytes.data(), (int) bytes.size()));
        // Twenty bytes end before the 36 bytes of header and side information, so the frame is not
        // recognised.
        EXPECT_FALSE (Mp3Reservoir::startsWithLayerThree (bytes.data(), 20));   // cut within its side information
        EXPECT_FALSE (Mp3Reservoir::startsWithLayerThree (junk.data(), (int) junk.size()));

        // This header is as long as a layer III frame's header and side information, so only its
        // layer can fail the check.
        const Bytes layerTwo { 0xff, 0xfd, 0x94, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        EXPECT_FALSE (Mp3Reservoir::startsWithLayerThree (layerTwo.data(), (int) layerTwo.size()));
    }
}
