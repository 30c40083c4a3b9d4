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
    breaks a rule of the standard: granules whose lengths could not hold their own scale
    factors, or together run past the bytes the frame can have; more lines than a granule has;
    a switched window of the normal block type. Its gains are never judged: the standard allows
    every value, and a full-scale transient in short blocks comes close to the top.

    Granules that run into the main data the next frame states are forbidden too, and either
    frame can be at fault. A frame whose main data begin is off lies on as many bits past the
    frame before as it overlaps the next: it keeps its place silent. Else the next frame comes
    from elsewhere, as the first frame of another file joined on does, or the frame's own
    lengths are off: the frame is decoded in doubt (its output tells), and the next goes to an
    emptied decoder. */
class Mp3Reservoir
{
public:
    enum class Verdict
    {
        decode,         // as it comes
        decodeAfresh,   // after emptying the decoder, which holds bytes of other frames or junk
        decodeSilent    // for its place alone, heard as silence: its side information is impossible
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

    /** The frame last admitted overlaps the main data the next frame states, and nothing in
        their side information tells which of the two is at fault. */
    bool admittedInDoubt() const noexcept { return lastInDoubt; }

    /** A packet that shows the frame before it ran into damage: it starts with neither a frame
        header nor a tag. */
    static bool startsWithJunk (const uint8_t* data, int size) noexcept;

    /** The packet starts with a layer III frame of a known bit rate. */
    static bool startsWithLayerThree (const uint8_t* data, int size) noexcept;

    /** The layer III side information of a frame, as far as the rules above need it. */
    struct SideInfo
    {
        int mainDataBegin = 0;    // bytes back into the frames before
        int mainDataBytes = 0;    // of the frame's own, after its side information
        int channels = 0, granules = 0, rate = 0;
        int length[2][2] {};      // part2_3_length of each granule and channel, in bits
        bool impossible = false;  // the standard forbids it

        /** Of all its granules. */
        int lengthInBits() const noexcept;
    };

    /** False when the packet starts with no layer III frame of a known bit rate. */
    static bool readSideInfo (const uint8_t* data, int size, SideInfo& info) noexcept;

private:
    void lose() noexcept;
    /** Bits between where a frame's granules end and where the next frame's main data begins
        (negative where they overlap). */
    static int gapBetween (const SideInfo& frame, const SideInfo& after) noexcept;

    SideInfo previous;         // the layer III frame admitted before, when nothing came between
    bool previousHeld = false;

    bool afresh = false;       // the next frame follows lost bytes
    bool inTag = false;        // packets since a tag, up to the next frame, are of the tag
    bool lastWasFrame = false;
    bool lastWasSilent = false;
    bool lastInDoubt = false;
};
