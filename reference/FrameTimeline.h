#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

/** Where each decoded frame of a stream lies, in samples from the stream's first.

    A pass from the start counts the samples decoded; a frame's time stamp (its own header's,
    as FLAC writes it, or the container's) must agree with that count for reads after the
    pass to jump by stamps. The stamps count from an origin: the stamp of the first frame read,
    or, when packets the decoder refused came before it and can have held its place, the place
    those packets state (the first packet's own stamp, less what the decoder is asked to skip)
    or else the stream's first sample.

    After packets the decoder refused, a stamp ahead of the count places the next frame, the
    refused ones' place silent, as far as those packets can have held samples (judged by the
    codec's frames and their bytes, never by the durations the container declares). A packet
    that holds no frame (a tag between the parts of a joined MP3) costs nothing, but moves the
    stamps after it on by its declared duration: that shift is noted where it happens, and
    stamps are read through it both ways.

    What a pass from the start found stays for the reads after it: the places of refused
    packets, silent without decoding, before which a jump near them lands; and every few
    seconds a frame in place with its packet's first byte, for a jump where the container's
    own seeking cannot be trusted.

    Stamps here are already in samples (the stream's time base converted), not yet taken from
    the origin; noStamp when a frame or packet has none. */
class FrameTimeline
{
public:
    static constexpr juce::int64 noStamp = std::numeric_limits<juce::int64>::min();

    /** A packet given to the decoder. */
    struct Packet
    {
        juce::int64 holds = 0;        // the most samples it can hold; 0 when it holds no frame
        juce::int64 stamp = noStamp;
        juce::int64 duration = 0;     // as declared
        juce::int64 skip = 0;         // samples the decoder is asked to drop from its start
        juce::int64 position = -1;    // of its first byte in the file
    };

    /** `ownStamps`: each packet's stamp tells its frame's place, not a running count (FLAC's
        frame headers, an MP4 sample table). `numberedFromZero`: the stream's first frame is
        stamped 0 (FLAC), so refused packets before the first good frame that can have held
        that many samples hold the stream's start. */
    FrameTimeline (bool ownStamps, bool numberedFromZero) noexcept;

    /** Decoding starts again from the first sample; origin and what earlier passes found of
        the stamps stay. */
    void startPass() noexcept;

    /** Decoding resumes for `target`, counting as at `from` until a frame is placed. */
    void startJump (juce::int64 target, juce::int64 from) noexcept;

    void sent (const Packet& packet) noexcept;

    /** The packet last sent, or a frame in it, was refused; it may have held `holds` samples. */
    void refused (juce::int64 holds) noexcept;

    /** Fixes the origin by the first good frame's stamp, once. */
    void takeOrigin (juce::int64 firstFrameStamp) noexcept;

    /** Where a decoded frame lies: `silent` samples from `start` hold the place of refused
        packets before it. `settle`: after a jump, how far before the target the first frame
        placed must lie. False when it lies nowhere a jump can trust. */
    bool place (juce::int64 stamp, juce::int64 length, juce::int64 settle, juce::int64& start, juce::int64& silent);

    /** A frame was placed and decoded from `first` to `end`. `packetHoldsMore`: what its
        packet holds after the frame the decoder passes over (FLAC), so may stand in for
        refused frames. `agreed`: its place is exact for a jump. */
    void took (juce::int64 first, juce::int64 end, bool packetHoldsMore, bool agreed);

    /** What refused packets since the last good frame may have held, and forgets it. */
    juce::int64 takeLost() noexcept;

    /** The latest frame a pass from the start found exactly in place at or before `sample`,
        one every few seconds, into `position` (its packet's first byte): -1 when none. */
    juce::int64 frameBefore (juce::int64 sample, juce::int64& position) const noexcept;

    /** Where a jump for `target` resumes decoding, `preRoll` before it, or before the place of
        refused packets that a pass from the start found within that: decoding through them
        leaves the decoder as that pass left it. */
    juce::int64 landingFor (juce::int64 target, juce::int64 preRoll) const noexcept;

    /** The end of the place of refused packets a pass from the start found around `sample`
        (silent), or -1. */
    juce::int64 gapEndAt (juce::int64 sample) const noexcept;

    /** The stamp a jump to this sample seeks. */
    juce::int64 stampOf (juce::int64 sample) const noexcept;

    /** The place of refused frames at the stream's end, after the last good frame: as far as
        their own stamps and durations reach and their bytes can have held, within `length`. */
    juce::int64 silentEnd (juce::int64 length) const noexcept;

    /** Every frame decoded from the start lay where its stamp says, up to `agreedUpTo`. */
    bool stampsAgree() const noexcept { return agree; }
    void disagree() noexcept { agree = false; }
    juce::int64 agreedUpTo() const noexcept { return agreedEnd; }

    juce::int64 next() const noexcept { return nextSample; }
    bool isFromStart() const noexcept { return fromStart; }
    bool isPlaced() const noexcept { return placed; }
    void markPlaced() noexcept { placed = true; }
    juce::int64 target() const noexcept { return jumpTarget; }
    juce::int64 origin() const noexcept { return originStamp; }
    juce::int64 refusedCount() const noexcept { return refusedPackets; }
    juce::int64 sentPosition() const noexcept { return sentPacket.position; }

private:
    /** Samples for samples from `from` on, stamps lie `offset` further on. */
    struct Shift
    {
        juce::int64 from;
        juce::int64 offset;
    };

    struct Stretch
    {
        juce::int64 from;
        juce::int64 length;
    };

    struct Mark
    {
        juce::int64 sample;
        juce::int64 position;
    };

    /** The sample a stamp tells, through the shifts found. */
    juce::int64 sampleOf (juce::int64 stamp) const noexcept;

    bool ownStamps;
    bool numberedFromZero;

    juce::int64 originStamp = 0;
    bool originKnown = false;
    std::vector<Shift> shifts;         // in the order of their samples, and so of their stamps
    bool agree = true;
    juce::int64 agreedEnd = 0;
    std::vector<Mark> marks;           // in the order of their samples
    std::vector<Stretch> gaps;         // places of refused packets, in their order

    bool fromStart = true;
    bool placed = false;               // after a jump: a frame has been placed
    juce::int64 jumpTarget = 0;
    juce::int64 nextSample = 0;

    juce::int64 lost = 0;              // the most refused packets since the last good frame may hold
    juce::int64 refusedReach = 0;      // where the frames refused since the last good one end
    juce::int64 declaredSkips = 0;     // declared durations of packets holding no frame, since then
    juce::int64 refusedPackets = 0;
    Packet sentPacket;
    Packet firstPacket;                // of this pass
    bool firstSent = false;
};
