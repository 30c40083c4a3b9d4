/*
 * Makes one reproducible damaged copy of a source file from a place, a kind and a seed. The place
 * picks a byte range from the source's layout: a header field, the first unit, a join, a unit in
 * the middle, or the last units. A start byte is drawn inside that range, and the kind then flips
 * bits, zeroes, randomises, cuts or inserts bytes there. Other kinds repeat earlier frames, splice
 * in another file, or rewrite an Ogg page header with a new checksum. The generator is seeded from
 * the seed, the place, the kind and a hash of the source's name, so equal inputs give equal
 * damage. Combinations the layout cannot carry return nullopt, and a Damage holds the changed
 * bytes, the span of the source that was touched, and a text.
 */
#include "reference/DamageGenerator.h"
#include "reference/OggTestPages.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace damagesweep
{
    // The names are indexed by the enum's value, so their order must follow the enum's
    // declaration.
    const char* nameOf (DamageKind kind)
    {
        const char* names[] = { "flip", "zeros", "cut", "insert", "random", "twice", "fileInside", "framesInside", "pageBegins", "otherSerial" };
        return names[(int) kind];
    }

    const char* nameOf (DamagePlace place)
    {
        const char* names[] = { "header", "firstFrame", "join", "middle", "end" };
        return names[(int) place];
    }

    DamageGenerator::DamageGenerator (const std::string& sourceName, const juce::MemoryBlock& sourceToDamage, const SourceLayout& layoutOfSource,
                                      const juce::MemoryBlock& otherFile, juce::int64 framesOfOther)
        : source (sourceToDamage), layout (layoutOfSource), other (otherFile), otherFrames (framesOfOther)
    {
        // FNV-1a: the same on every machine.
        name = 2166136261u;

        // The 32-bit FNV-1a offset basis and prime; the unsigned product wraps by design of the
        // hash.
        for (const auto c : sourceName)
            name = (name ^ (unsigned char) c) * 16777619u;
    }

    std::optional<Damage> DamageGenerator::make (DamagePlace place, DamageKind kind, unsigned seed) const
    {
        // Seeding with all four values gives each place and kind its own stream for the same seed
        // and file.
        std::seed_seq sequence { seed, (unsigned) place, (unsigned) kind, name };
        std::mt19937 random (sequence);
        const auto size = (juce::int64) source.getSize();
        const auto& units = layout.units;
        const auto unitCount = (juce::int64) units.size();
        // Draws from 0 to bound − 1; a bound below 1 counts as 1 and always gives 0.
        const auto below = [&random] (juce::int64 bound) { return (juce::int64) (random() % (juce::uint64) std::max (bound, (juce::int64) 1)); };

        // Without units or at least two bytes, no damage can be placed.
        if (units.empty() || size < 2)
            return std::nullopt;

        // The bytes the damage starts in.
        juce::Range<juce::int64> where;
        // A unit of size zero still yields a one-byte range.
        const auto bytesOf = [] (const Unit& unit) { return juce::Range<juce::int64> (unit.position, unit.position + std::max (unit.size, (juce::int64) 1)); };

        switch (place)
        {
            case DamagePlace::header:
                // Picks one of the layout's header field ranges at random.
                if (layout.headerFields.empty())
                    return std::nullopt;

                where = layout.headerFields[(size_t) below ((juce::int64) layout.headerFields.size())];
                break;

            case DamagePlace::firstFrame:
                where = bytesOf (units.front());
                break;

            case DamagePlace::join:
            {
                // The range is 16 bytes before the chosen join and 48 after it, and it is clipped
                // to the file below.
                if (layout.joins.empty())
                    return std::nullopt;

                // The end of the part before and the next one's marker and header.
                const auto join = layout.joins[(size_t) below ((juce::int64) layout.joins.size())];
                where = { join - 16, join + 48 };
                break;
            }

            case DamagePlace::middle:
                where = bytesOf (units[(size_t) (unitCount * 3 / 10 + below (unitCount * 4 / 10))]);
                break;

            case DamagePlace::end:
            {
                // The last few frames, up to the end of the last (an index may follow them).
                juce::int64 last = 0;

                // Runs from the third-to-last unit (or the first, if there are fewer) to the
                // farthest unit end.
                for (const auto& unit : units)
                    last = std::max (last, unit.position + unit.size);

                where = { units[(size_t) std::max ((juce::int64) 0, unitCount - 3)].position, last };
                break;
            }
        }

        where = where.getIntersectionWith ({ 0, size });

        // Clipping to the file can leave nothing, such as a join range lying wholly outside it.
        if (where.isEmpty())
            return std::nullopt;

        const auto at = where.getStart() + below (where.getLength());
        const auto* original = static_cast<const juce::uint8*> (source.getData());
        // The index is clamped so that a byte before the first unit or past the last still maps to
        // a real unit.
        const auto unit = std::clamp ((juce::int64) layout.unitAt (at), (juce::int64) 0, unitCount - 1);
        const auto unitStart = units[(size_t) unit].position;
        // The unit starts a page only if it begins with the Ogg capture pattern and a full 27-byte
        // page header fits in the file.
        const auto onPage = unitStart + 27 <= size && std::memcmp (original + unitStart, "OggS", 4) == 0;

        // Whole frames again, or an Ogg page's header: where there are frames, or pages, past the header.
        if (kind == DamageKind::twice && (place == DamagePlace::header || unitStart == 0))
            return std::nullopt;

        if ((kind == DamageKind::fileInside || kind == DamageKind::framesInside) && (place == DamagePlace::header || other.isEmpty()))
            return std::nullopt;

        if ((kind == DamageKind::pageBegins || kind == DamageKind::otherSerial) && (place == DamagePlace::header || ! onPage))
            return std::nullopt;

        // Mostly a few bytes in a header; runs of any length elsewhere.
        const juce::int64 scales[] = { 16, 512, 8192, 65536 };
        // In a header, 70% of draws give 8, 20% give 64 and 10% give 4096; elsewhere each of the
        // four scales has a quarter. The draws are made in this order, so moving them changes
        // every damage for a seed.
        const auto scale = place == DamagePlace::header ? (random() % 10 < 7 ? 8 : (random() % 3 < 2 ? 64 : 4096)) : scales[random() % 4];
        // The length runs from 1 to the scale and is cut off at the end of the file.
        const auto length = std::min (1 + below (scale), size - at);

        Damage damage;
        damage.bytes = source;
        auto* bytes = static_cast<juce::uint8*> (damage.bytes.getData());
        const auto from = " from byte " + std::to_string (at);
        // This default span covers the overwriting kinds; the kinds that insert or rewrite pages
        // set their own below.
        damage.span = { at, at + length };

        switch (kind)
        {
            case DamageKind::flip:
            {
                // The flips stay within up to 8 bytes from the start, with one to three flips
                // drawn.
                damage.span = { at, std::min (size, at + 8) };
                damage.what = "flipped";

                for (auto bits = 1 + below (3); bits > 0; --bits)
                {
                    const auto byte = damage.span.getStart() + below (damage.span.getLength());
                    const auto bit = (int) below (8);
                    bytes[byte] ^= (juce::uint8) (1 << bit);
                    damage.what += " bit " + std::to_string (bit) + " of byte " + std::to_string (byte) + ";";
                }

                // Removes the trailing ';' left after the last flip.
                damage.what.pop_back();
                break;
            }

            case DamageKind::zeros:
                std::fill (bytes + at, bytes + at + length, (juce::uint8) 0);
                damage.what = "zeroed " + std::to_string (length) + " bytes" + from;
                break;

            case DamageKind::random:
                std::generate (bytes + at, bytes + at + length, [&random] { return (juce::uint8) random(); });
                damage.what = "overwrote " + std::to_string (length) + " bytes" + from + " with random bytes";
                break;

            case DamageKind::cut:
                // Cut shortens the copy; the span stays in the source's byte positions.
                damage.bytes.removeSection ((size_t) at, (size_t) length);
                damage.what = "cut " + std::to_string (length) + " bytes" + from;
                break;

            case DamageKind::twice:
            {
                // The frames before a frame's start written again there: a few of them, or
                // as much as a stuck writer repeats (200 kB, 1 MB).
                const juce::int64 spans[] = { units[(size_t) unit].size, 16 * units[(size_t) unit].size, 200000, 1000000 };
                // The copy is capped at the bytes between the first unit and this one. When this
                // is the first unit, it takes every byte before it instead: a first unit at byte
                // 4000 copies bytes 0..3999.
                auto copied = std::min (spans[random() % 4], unitStart - units.front().position);

                if (copied <= 0)
                    copied = unitStart;

                // The repeated bytes go in just before the frame, so the span is empty at that
                // point.
                damage.bytes.insert (original + unitStart - copied, (size_t) copied, (size_t) unitStart);
                damage.span = { unitStart, unitStart };
                damage.what = "wrote again the " + std::to_string (copied) + " bytes before the frame at byte " + std::to_string (unitStart);
                break;
            }

            case DamageKind::fileInside:
            case DamageKind::framesInside:
            {
                // fileInside inserts the whole other file; framesInside skips otherFrames bytes
                // from its start first.
                const auto skipped = kind == DamageKind::fileInside ? 0 : otherFrames;
                damage.bytes.insert (static_cast<const juce::uint8*> (other.getData()) + skipped, other.getSize() - (size_t) skipped, (size_t) unitStart);
                damage.span = { unitStart, unitStart };
                damage.what = "put in another file" + std::string (skipped > 0 ? "'s frames alone (" : " (") + std::to_string (other.getSize() - (size_t) skipped)
                              + " bytes) at the frame at byte " + std::to_string (unitStart);
                break;
            }

            case DamageKind::pageBegins:
            case DamageKind::otherSerial:
            {
                // A page's whole: its header, a segment table of 255 and as many segments of 255.
                juce::MemoryBlock page (original + unitStart, (size_t) std::min (size - unitStart, (juce::int64) (27 + 255 + 255 * 255)));

                // The page copy is at most 27 + 255 + 255 × 255 = 65,307 bytes, or the rest of the
                // file if that is shorter.
                if (kind == DamageKind::pageBegins)
                {
                    // Byte 5 of an Ogg page header holds the header-type flags; 0x02 marks the
                    // beginning of a stream.
                    page[5] = (char) (page[5] | 0x02);
                    damage.what = "marked the page at byte " + std::to_string (unitStart) + " as a stream's first";
                }
                else
                {
                    // Byte 14 is the first byte of the four-byte serial number; an XOR with 1..255
                    // always changes it.
                    page[14] = (char) (page[14] ^ (1 + below (255)));
                    damage.what = "gave the page at byte " + std::to_string (unitStart) + " another serial number";
                }

                // The checksum is recomputed, so the page still passes the CRC check and a reader
                // meets the changed field.
                oggtest::setChecksum (page, 0);
                // Only the page's own bytes are written back in place, so the file keeps its
                // length.
                damage.bytes.copyFrom (page.getData(), (int) unitStart, (size_t) oggtest::pageSize (page, 0));
                damage.span = { unitStart, unitStart + (juce::int64) oggtest::pageSize (page, 0) };
                damage.what += ", its checksum made anew";
                break;
            }

            case DamageKind::insert:
            {
                // Random bytes, zeros, the bytes before again (a stretch written twice), or a
                // frame's start over and over (a stuck buffer): a run of frame headers.
                juce::MemoryBlock run;
                // Each of the four insert variants has a quarter chance.
                const auto variant = random() % 4;
                damage.span = { at, at };

                if (variant == 0)
                {
                    run.setSize ((size_t) length);
                    std::generate (static_cast<juce::uint8*> (run.getData()), static_cast<juce::uint8*> (run.getData()) + length,
                                   [&random] { return (juce::uint8) random(); });
                    damage.what = "inserted " + std::to_string (length) + " random bytes";
                }
                else if (variant == 1)
                {
                    run.setSize ((size_t) length, true);
                    damage.what = "inserted " + std::to_string (length) + " zeros";
                }
                else if (variant == 2)
                {
                    // The repeat is capped at the bytes available before the start, so a start at
                    // byte 0 inserts nothing.
                    const auto copied = std::min (length, at);
                    run.append (bytes + at - copied, (size_t) copied);
                    damage.what = "inserted again the " + std::to_string (copied) + " bytes before";
                }
                else
                {
                    // Six bytes are a whole FLAC frame header of a small frame number.
                    const auto piece = std::min ((juce::int64) (random() % 2 == 0 ? 6 : 16), units.front().size);
                    // The total is 4096 shifted left by 0..8, from 4096 bytes to 1 MiB; a 6-byte
                    // piece with no shift repeats 682 times, giving 4092 bytes.
                    const auto times = (4096 << below (9)) / std::max (piece, (juce::int64) 1);

                    // Sized once: a block grown piece by piece is copied at every piece.
                    run.setSize ((size_t) (piece * times));

                    for (juce::int64 i = 0; i < times; ++i)
                        run.copyFrom (bytes + units.front().position, (int) (i * piece), (size_t) piece);

                    damage.what = "inserted the first frame's first " + std::to_string (piece) + " bytes " + std::to_string (times) + " times";
                }

                damage.what += " at byte " + std::to_string (at);
                // All the variants insert their run at the start byte, leaving the source's bytes
                // after it intact but moved.
                damage.bytes.insert (run.getData(), run.getSize(), (size_t) at);
                break;
            }
        }

        return damage;
    }
}
