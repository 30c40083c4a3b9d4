#pragma once

#include <cstdint>

/** Keeps the bit reservoir of an MPEG layer III stream whole as its packets go to the decoder,
    so that no frame decodes its main data from bytes that were lost.

    A layer III frame may begin its main data up to 511 bytes back, in the frames before it
    (main_data_begin). The decoder keeps the unused tail of each frame it decoded and reads the
    next frame's main data from there, whether or not those bytes really came before it: after
    bytes removed or inserted, a packet of junk, or a packet the decoder refused, it takes bytes
    of other frames as the frame's own, and decodes them to noise far above full scale. So the
    first frame after such a loss goes to an emptied decoder, which then holds only bytes that
    came one after another: it leaves silent the granules whose data lies in the lost bytes and
    decodes the rest as the file has them, as reference decoders do.

    A packet is judged by its bytes alone: one that starts with anything but a frame header or
    a tag is junk, and the frame before it was cut or overrun by the damage.

    A flipped bit in the side information goes unseen by the decoder too, which then reads
    Huffman data from the wrong bits. A frame keeps its place silent when its side information
    breaks a rule every encoder keeps: granules whose lengths could not hold their own scale factors,
    or together run past the frame or into the next frame's main data; more lines than a
    granule has; a switched window of the normal block type. */
class Mp3Reservoir
{
public:
    enum class Verdict
    {
        decode,         // as it comes
        decodeAfresh,   // after emptying the decoder, which holds bytes of other frames or junk
        refuse,         // not at all: its side information is impossible
        decodeSilent    // for its place alone, heard as silence: its side information is off
    };

    /** A new decoder, which holds nothing. */
    void restart() noexcept;

    /** The packet about to go to the decoder, and the one after it in the stream (none at
        the end, or when another stream's packet comes between). */
    Verdict admit (const uint8_t* data, int size, const uint8_t* next = nullptr, int nextSize = 0) noexcept;

    /** The decoder refused the packet last admitted. */
    void refused() noexcept;

    /** The packet last admitted was a layer III frame. */
    bool admittedFrame() const noexcept { return lastWasFrame; }

    /** The frame last admitted is to be heard as silence. */
    bool admittedSilent() const noexcept { return lastWasSilent; }

    /** A packet that shows the frame before it ran into damage: it starts with neither a frame
        header nor a tag. */
    static bool startsWithJunk (const uint8_t* data, int size) noexcept;

    /** The highest global gain among the granules that hold data of the layer III frame the
        packet starts with; -1 when it starts with none. */
    static int highestGainOf (const uint8_t* data, int size) noexcept;

    /** The layer III side information of a frame, as far as the rules above need it. */
    struct SideInfo
    {
        int mainDataBegin = 0;    // bytes back into the frames before
        int mainDataBytes = 0;    // of the frame's own, after its side information
        int channels = 0, granules = 0, rate = 0;
        int length[2][2] {};      // part2_3_length of each granule and channel, in bits
        int gain[2][2] {};
        bool impossible = false;  // no encoder writes it

        /** Of all its granules. */
        int lengthInBits() const noexcept;
    };

    /** False when the packet starts with no layer III frame of a known bit rate. */
    static bool readSideInfo (const uint8_t* data, int size, SideInfo& info) noexcept;

private:
    void lose() noexcept;
    static bool runsIntoNext (const SideInfo& frame, const uint8_t* next, int nextSize) noexcept;

    bool afresh = false;       // the next frame follows lost bytes
    bool inTag = false;        // packets since a tag, up to the next frame, are of the tag
    bool lastWasFrame = false;
    bool lastWasSilent = false;
};
