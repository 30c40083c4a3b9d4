#include "reference/ogg/OggPacketReader.h"
#include "reference/OggTestPages.h"

#include <gtest/gtest.h>

#include <vector>

// Packets read straight from Ogg pages, as a jump into a Vorbis stream reads them.
namespace oggpackets
{
    constexpr juce::uint32 ours = 0x5eed, theirs = 0x0bad;

    struct Page
    {
        juce::uint32 serial;
        juce::uint8 flags;              // 1 goes on with a packet, 4 ends the stream
        juce::int64 granule;
        std::vector<int> lacing;
        juce::uint8 fill;               // every byte of the body
    };

    /** Pages as a muxer writes them, with their checksums. */
    juce::MemoryBlock pagesOf (const std::vector<Page>& pages, std::vector<juce::int64>& starts)
    {
        juce::MemoryOutputStream out;

        for (const auto& page : pages)
        {
            starts.push_back ((juce::int64) out.getPosition());
            out.write ("OggS", 4);
            out.writeByte (0);
            out.writeByte ((char) page.flags);
            out.writeInt64 (page.granule);
            out.writeInt ((int) page.serial);
            out.writeInt (0);
            out.writeInt (0);
            out.writeByte ((char) page.lacing.size());
            int body = 0;

            for (const auto size : page.lacing)
            {
                out.writeByte ((char) size);
                body += size;
            }

            out.writeRepeatedByte (page.fill, (size_t) body);
        }

        auto data = out.getMemoryBlock();

        for (const auto start : starts)
            oggtest::setChecksum (data, (size_t) start);

        return data;
    }

    struct Expected
    {
        size_t size;
        juce::uint8 first, last;        // the body bytes it starts and ends with
        juce::int64 granule;
        bool endsStream;
    };

    void expectPackets (const juce::MemoryBlock& data, juce::int64 from, const std::vector<Expected>& expected)
    {
        juce::MemoryInputStream stream (data, false);
        OggPacketReader reader (stream, from, ours);
        OggPacketReader::Packet packet;

        for (const auto& e : expected)
        {
            SCOPED_TRACE (testing::Message() << "packet of " << e.size << " bytes");
            ASSERT_TRUE (reader.next (packet));
            ASSERT_EQ (packet.data.size(), e.size);
            EXPECT_EQ (packet.data.front(), e.first);
            EXPECT_EQ (packet.data.back(), e.last);
            EXPECT_EQ (packet.granule, e.granule);
            EXPECT_EQ (packet.endsStream, e.endsStream);
        }

        EXPECT_FALSE (reader.next (packet));
    }

    TEST (OggPacketReader, PacketsAcrossPagesCarryTheirPagesPositions)
    {
        // A (100 bytes) ends on the first page, B (255 + 255 + 40) runs over the next two, C
        // (10) ends after it; another stream's page sits in between; D (20) ends the stream.
        std::vector<juce::int64> starts;
        const auto data = pagesOf ({
            { ours,   0, 1000, { 100, 255 }, 0xa1 },
            { ours,   1, -1,   { 255 },      0xb2 },
            { theirs, 0, 7,    { 30 },       0xee },
            { ours,   1, 2000, { 40, 10 },   0xc3 },
            { ours,   4, 3000, { 20 },       0xd4 },
        }, starts);

        {
            SCOPED_TRACE ("from the first page");
            expectPackets (data, starts[0], { { 100, 0xa1, 0xa1, 1000, false },
                                              { 550, 0xa1, 0xc3, -1,   false },
                                              { 10,  0xc3, 0xc3, 2000, false },
                                              { 20,  0xd4, 0xd4, 3000, true } });
        }

        {
            // The rest of a packet begun before the first page read is no packet.
            SCOPED_TRACE ("from a page that goes on with a packet");
            expectPackets (data, starts[1], { { 10, 0xc3, 0xc3, 2000, false },
                                              { 20, 0xd4, 0xd4, 3000, true } });
        }
    }

    TEST (OggPacketReader, PacketsBrokenOffByTheirPagesAreLost)
    {
        // B's next page does not go on with it; the last page is cut short.
        std::vector<juce::int64> starts;
        auto data = pagesOf ({
            { ours, 0, 1000, { 100, 255 }, 0xa1 },
            { ours, 0, 2000, { 10 },       0xc3 },
            { ours, 4, 3000, { 20 },       0xd4 },
        }, starts);
        data.setSize (data.getSize() - 5);

        expectPackets (data, starts[0], { { 100, 0xa1, 0xa1, 1000, false },
                                          { 10,  0xc3, 0xc3, 2000, false } });
    }

    TEST (OggPacketReader, APageWhoseChecksumFailsIsPassedOverAsTheDemuxerPassesItOver)
    {
        // The second page is damaged: B and the start of C are lost with it, and what is left
        // of C on the next page is no packet. The fourth page's damage is in its header; the
        // page after it is found.
        std::vector<juce::int64> starts;
        auto data = pagesOf ({
            { ours, 0, 1000, { 100 },      0xa1 },
            { ours, 0, 2000, { 40, 255 },  0xb2 },
            { ours, 1, 3000, { 50, 60 },   0xc3 },
            { ours, 0, 4000, { 70 },       0xd4 },
            { ours, 4, 5000, { 20 },       0xe5 },
        }, starts);
        data[(size_t) starts[1] + 60] = (char) (data[(size_t) starts[1] + 60] ^ 1);
        data[(size_t) starts[3] + 7] = (char) (data[(size_t) starts[3] + 7] ^ 1);

        expectPackets (data, starts[0], { { 100, 0xa1, 0xa1, 1000, false },
                                          { 60,  0xc3, 0xc3, 3000, false },
                                          { 20,  0xe5, 0xe5, 5000, true } });

        // A packet left open before the lost page takes in the rest of one on the next, as
        // the demuxer the reader decodes through joins them: the two readings stay in step.
        std::vector<juce::int64> openStarts;
        auto open = pagesOf ({
            { ours, 0, 1000, { 100, 255 }, 0xa1 },
            { ours, 1, 2000, { 40, 255 },  0xb2 },
            { ours, 1, 3000, { 50, 60 },   0xc3 },
        }, openStarts);
        open[(size_t) openStarts[1] + 60] = (char) (open[(size_t) openStarts[1] + 60] ^ 1);

        expectPackets (open, openStarts[0], { { 100, 0xa1, 0xa1, 1000, false },
                                              { 305, 0xa1, 0xc3, -1,   false },
                                              { 60,  0xc3, 0xc3, 3000, false } });
    }
}
