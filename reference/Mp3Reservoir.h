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
    a tag is junk, and the frame before it was cut or overrun by the damage. */
class Mp3Reservoir
{
public:
    enum class Verdict
    {
        decode,         // as it comes
        decodeAfresh,   // after emptying the decoder, which holds bytes of other frames or junk
        refuse          // not at all: its side information is impossible
    };

    /** A new decoder, which holds nothing. */
    void restart() noexcept;

    /** The packet about to go to the decoder. */
    Verdict admit (const uint8_t* data, int size) noexcept;

    /** The decoder refused the packet last admitted. */
    void refused() noexcept;

    /** The packet last admitted was a layer III frame. */
    bool admittedFrame() const noexcept { return lastWasFrame; }

    /** A packet that shows the frame before it ran into damage: it starts with neither a frame
        header nor a tag. */
    static bool startsWithJunk (const uint8_t* data, int size) noexcept;

    /** The highest global gain among the granules that hold data of the layer III frame the
        packet starts with; -1 when it starts with none. */
    static int highestGainOf (const uint8_t* data, int size) noexcept;

private:
    void lose() noexcept;

    bool afresh = false;       // the next frame follows lost bytes
    bool inTag = false;        // packets since a tag, up to the next frame, are of the tag
    bool lastWasFrame = false;
};
