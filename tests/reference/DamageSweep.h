#pragma once

#include "reference/DamageGenerator.h"
#include "reference/Maker.h"

#include <optional>
#include <string>
#include <vector>

/** A seeded sweep of damaged copies of files real encoders make, each read by the loader and
    the reader and checked against the codec's reference decoders (DamageChecker). A case is
    named "<source>/<place>/<kind>/<seed>", and the same name always makes the same file. */
namespace damagesweep
{
    /** A codec's own decoder (which reads the undamaged file) and how far damage reaches in
        its stream: the units (packets, Ogg pages) before and after the ones damaged that may
        decode otherwise. */
    struct Codec
    {
        reftest::Decoder decoder;
        int unitsBefore;
        int unitsAfter;
    };

    struct Source
    {
        const char* name;
        Codec codec;
        juce::File (*make) (reftest::Maker&);
        bool damaged = true;   // false: the undamaged file alone is checked (files too large to damage in every way)
    };

    /** Every source the sweep damages: FLAC, MP3, Ogg Vorbis, m4a, WAV and AIFF files of the
        encoders people use, files appended to one another, and FLAC files whose frames hold
        bytes that look like frame headers. */
    const std::vector<Source>& sources();

    const Source* sourceNamed (const std::string& name);

    struct Case
    {
        std::string source;
        DamagePlace place;
        DamageKind kind;
        unsigned seed;

        std::string id() const;

        /** A case from its name; none for a name of no case. */
        static std::optional<Case> parse (const std::string& id);
    };

    /** Each place, each kind and the seeds from 1 to `seeds`, of a source. */
    std::vector<Case> everyCase (const Source& source, unsigned seeds);

    struct Finding
    {
        std::string caseId;
        std::string damage;
        std::string fault;
    };

    /** Makes the source, damages copies of it as the cases say and checks each: what failed.
        Where the undamaged file itself does not read as its decoder reads it, that alone. */
    std::vector<Finding> sweep (const Source& source, const std::vector<Case>& chosen);
}
