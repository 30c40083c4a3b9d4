#include "reference/ReferenceFiles.h"

#include "reference/wav/BoundedPcmAudioFormat.h"
#include "reference/FfmpegAudioFormat.h"
#include "ui/ScopedSettings.h"

#include <sys/stat.h>

const char* const referenceFilePatterns = "*.wav;*.aiff;*.aif;*.flac;*.ogg;*.mp3;*.m4a";

namespace
{
    constexpr int maxRecentFiles = 8;
    const char* const recentFilesKey = "refRecentFiles";

    juce::String extensionOf (const juce::String& path)
    {
        const auto dot = path.lastIndexOfChar ('.');
        return dot > path.lastIndexOfChar ('/') ? path.substring (dot).toLowerCase() : juce::String();
    }
}

bool isRegularFile (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    // juce::File::existsAsFile also accepts FIFOs and devices, whose opening can block.
    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isSupportedReferenceFile (const juce::String& path)
{
    if (! isRegularFile (path))
        return false;

    const auto extension = extensionOf (path);

    if (extension.isEmpty())
        return false;

    const juce::String patterns (referenceFilePatterns);
    return patterns.contains ("*" + extension + ";") || patterns.endsWith ("*" + extension);
}

void registerReferenceFormats (juce::AudioFormatManager& manager)
{
    // Lengths bounded by the data for every format, and MP3 through the same decoders as
    // m4a: the framework's own MP3 reader finds frame headers in noise. The manager tries
    // the formats in this order.
    manager.registerFormat (BoundedPcmAudioFormat::wav (FfmpegAudioFormat::wav()).release(), true);
    // Tried only where the framework's reader refuses a WAV or AIFF: 64-bit float, BW64,
    // big-endian WAV, A-law, µ-law, ADPCM, the other AIFF-C codecs and samples of part bytes.
    manager.registerFormat (FfmpegAudioFormat::wav().release(), false);
    manager.registerFormat (BoundedPcmAudioFormat::aiff().release(), false);
    manager.registerFormat (FfmpegAudioFormat::aiff().release(), false);
    manager.registerFormat (FfmpegAudioFormat::flac().release(), false);
    manager.registerFormat (FfmpegAudioFormat::ogg().release(), false);
    manager.registerFormat (FfmpegAudioFormat::mp3().release(), false);
    manager.registerFormat (FfmpegAudioFormat::m4a().release(), false);
}

juce::StringArray loadRecentReferenceFiles()
{
    juce::String stored;

    {
        ScopedSettings settings;

        if (settings)
            stored = settings->getValue (recentFilesKey, {});
    }

    juce::StringArray files;

    if (stored.isNotEmpty())
        files.addTokens (stored, "\n", {});

    files.removeEmptyStrings();
    return files;
}

void addRecentReferenceFile (const juce::String& path)
{
    auto files = loadRecentReferenceFiles();
    files.removeString (path);
    files.insert (0, path);

    while (files.size() > maxRecentFiles)
        files.remove (files.size() - 1);

    ScopedSettings settings;

    if (settings)
    {
        settings->setValue (recentFilesKey, files.joinIntoString ("\n"));
        settings->saveIfNeeded();
    }
}
