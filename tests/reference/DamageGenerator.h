#pragma once

#include "reference/SourceLayout.h"

#include <optional>
#include <string>

namespace damagesweep
{
    enum class DamageKind { flip, zeros, cut, insert, random, twice, fileInside, framesInside, pageBegins, otherSerial };
    enum class DamagePlace { header, firstFrame, join, middle, end };

    constexpr DamageKind allKinds[] = { DamageKind::flip, DamageKind::zeros, DamageKind::cut, DamageKind::insert, DamageKind::random,
                                        DamageKind::twice, DamageKind::fileInside, DamageKind::framesInside,
                                        DamageKind::pageBegins, DamageKind::otherSerial };
    constexpr DamagePlace allPlaces[] = { DamagePlace::header, DamagePlace::firstFrame, DamagePlace::join, DamagePlace::middle, DamagePlace::end };

    const char* nameOf (DamageKind kind);
    const char* nameOf (DamagePlace place);

    /** A damaged copy of a file. */
    struct Damage
    {
        juce::MemoryBlock bytes;
        juce::Range<juce::int64> span;   // the source's bytes changed or removed; empty where bytes were inserted
        std::string what;                // as "zeroed 37 bytes from byte 1234"
    };

    /** Damaged copies of an undamaged file, as disks, transfers and broken writers leave them:
        flipped bits, runs of bytes zeroed, cut out, inserted or overwritten with random bytes,
        a run of whole frames written twice, another file of the codec put in at a frame's
        start (whole, or its frames alone), and in an Ogg file a page marked as a stream's
        first or given another stream's serial number, its checksum made anew (as a muxer
        would write it); in the container's header, the first frame, where an appended file
        begins, the middle or the end. Each is the same for the same source name and seed. */
    class DamageGenerator
    {
    public:
        /** `other`: another file of the codec and the source's shape, with `otherFrames` the
            byte its frames start at; empty where there is none to put in. */
        DamageGenerator (const std::string& sourceName, const juce::MemoryBlock& source, const SourceLayout& layout,
                         const juce::MemoryBlock& other = {}, juce::int64 otherFrames = 0);

        /** The damage of the kind at the place that the seed picks; none where the file has no
            such place (no appended file to join). */
        std::optional<Damage> make (DamagePlace place, DamageKind kind, unsigned seed) const;

    private:
        unsigned name = 0;   // the source's name, hashed
        const juce::MemoryBlock& source;
        const SourceLayout& layout;
        juce::MemoryBlock other;
        juce::int64 otherFrames;
    };
}
