/*
 * Renders a component into a PNG with a caption strip beneath it and writes the file to a Tessaron
 * folder under the first existing user directory. makeSnapshotCaption turns the view state into
 * text, renderSnapshot draws the picture and the strip, and saveSnapshot picks the folder and file
 * name and writes through a checking stream. The clock, folder list and stream opener are function
 * members given defaults in the constructor. Without a clock saveSnapshot uses the current time,
 * and without the other two it fails. Every failure returns an empty path.
 */
#include "editor/SnapshotWriter.h"

#include "core/ChannelMode.h"
#include "ui/Logo.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/IFftSettings.h"
#include "views/IRangeSettings.h"

#include <cmath>

namespace
{
    // std::nearbyint follows the current rounding mode, round-half-to-even by default: 2.5 gives
    // 2, 3.5 gives 4 and -60.5 gives -60.
    int roundHalfToEven (float value)
    {
        return (int) std::nearbyint (value);
    }

    // Notes whether any write was refused, which a plain stream does not report.
    class CheckedStream final : public juce::OutputStream
    {
    public:
        explicit CheckedStream (juce::OutputStream& target) : inner (target) {}

        void flush() override { inner.flush(); }
        bool setPosition (juce::int64 pos) override { return inner.setPosition (pos); }
        juce::int64 getPosition() override { return inner.getPosition(); }

        // A refused write is remembered even if later writes succeed, so a single check after the
        // whole PNG covers every chunk.
        bool write (const void* data, size_t numBytes) override
        {
            const bool ok = inner.write (data, numBytes);
            failed = failed || ! ok;
            return ok;
        }

        bool failed = false;

    private:
        juce::OutputStream& inner;
    };
}

SnapshotCaption makeSnapshotCaption (int viewMode, int channelModeIndex, int fftOrder, float slopeDb, float minDb, float maxDb)
{
    SnapshotCaption caption;
    caption.version = JucePlugin_VersionString;

    static const char* const viewNames[] { "Spectrum", "Oscilloscope", "Waterfall" };
    // An unknown view mode leaves the view name empty, and renderSnapshot then omits it.
    if (viewMode >= 0 && viewMode < 3)
        caption.viewName = viewNames[viewMode];

    switch (toChannelMode (channelModeIndex))
    {
        case ChannelMode::leftRight:      caption.modeName = "Left/Right"; break;
        case ChannelMode::tonalTransient: caption.modeName = "Tonal/Transient"; break;
        case ChannelMode::mono:           caption.modeName = "Mono (L+R)"; break;
        case ChannelMode::midSide:        caption.modeName = "Mid/Side"; break;
    }

    // Only the spectrum view gets details. For example, order 12, slope 4.5 and a range of -90.4
    // to 0.2 give "FFT 4096  |  Slope 4.5 dB/oct  |  -90..0 dB". The order is clamped to 0..30 to
    // keep the shift within an int.
    if (viewMode == 0)
        caption.details = "FFT " + juce::String (1 << juce::jlimit (0, 30, fftOrder))
                        + "  |  Slope " + juce::String (slopeDb, 1) + " dB/oct"
                        + "  |  " + juce::String (roundHalfToEven (minDb)) + ".." + juce::String (roundHalfToEven (maxDb)) + " dB";

    return caption;
}

SnapshotCaption makeSnapshotCaption (int viewMode, int channelModeIndex, const IFftSettings& fft, const IRangeSettings& range)
{
    return makeSnapshotCaption (viewMode, channelModeIndex, fft.getFftOrder(), fft.getSlopeDb(), range.getMinDb(), range.getMaxDb());
}

juce::Image renderSnapshot (juce::Component& component, const SnapshotCaption& caption)
{
    // A component with no area cannot be captured, so the caller gets an invalid image.
    if (component.getWidth() < 1 || component.getHeight() < 1)
        return {};

    // Captured at scale 2, so the picture is twice the component's size while the caption strip
    // keeps a fixed 60-pixel height.
    const auto snap = component.createComponentSnapshot (component.getLocalBounds(), true, 2.0f);
    if (! snap.isValid())
        return {};

    const int w = snap.getWidth();
    const int h = snap.getHeight();
    // Adds 60 rows for the caption; the RGB format has no alpha channel.
    juce::Image result (juce::Image::RGB, w, h + 60, false);

    // The content root paints no background of its own: its transparent parts would
    // otherwise show whatever the new image's memory held.
    juce::Graphics g (result);
    g.fillAll (juce::Colour (Theme::windowBackground));
    g.drawImageAt (snap, 0, 0);
    g.setColour (juce::Colour (Theme::windowBackground));
    g.fillRect (0, h, w, 60);

    if (w > 0)
    {
        g.setColour (juce::Colour (Theme::border));
        g.fillRect (0, h, w, 1);
    }

    {
        // A temporary logo component sized 220 by 60 fills the left of the strip, drawn at scale
        // 1.
        Logo logo;
        logo.setSize (220, 60);
        g.drawImageAt (logo.createComponentSnapshot (logo.getLocalBounds(), true, 1.0f), 0, h);
    }

    const auto font = Typography::monoFont (24.0f);
    g.setFont (font);
    // Text starts at 244, 24 px right of the logo. After a version string it moves 24 px beyond
    // that text, so a version 100 px wide puts the info at x 368.
    int x = 244;

    if (caption.version.isNotEmpty())
    {
        const auto text = "v" + caption.version;
        const int textWidth = (int) std::ceil (font.getStringWidthFloat (text));
        g.setColour (juce::Colour (Theme::mutedText));
        g.drawText (text, juce::Rectangle<int> (244, h, textWidth, 60), juce::Justification::centredLeft, false);
        x = 268 + textWidth;
    }

    juce::StringArray parts;
    for (const auto* part : { &caption.viewName, &caption.modeName, &caption.details })
        if (part->isNotEmpty())
            parts.add (*part);

    const auto info = parts.joinIntoString ("  |  ");
    // The info is right-aligned to 24 px from the edge and is skipped when no width is left for
    // it.
    if (info.isNotEmpty() && x < w - 24)
    {
        g.setColour (juce::Colour (Theme::dimText));
        g.drawText (info, juce::Rectangle<int> (x, h, w - 24 - x, 60), juce::Justification::centredRight, false);
    }

    return result;
}

SnapshotWriter::SnapshotWriter()
    : clock ([] { return juce::Time::getCurrentTime(); }),
      candidateFolders ([]
      {
          // Tried in order: pictures, then desktop, then home.
          return juce::Array<juce::File> { juce::File::getSpecialLocation (juce::File::userPicturesDirectory),
                                           juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                           juce::File::getSpecialLocation (juce::File::userHomeDirectory) };
      }),
      openStream ([] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
      {
          auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
          // A stream that failed to open becomes null, which saveSnapshot treats as a failure.
          if (stream->failedToOpen())
              return nullptr;
          return stream;
      })
{
}

juce::String SnapshotWriter::fileNameFor (juce::Time time)
{
    // Time parts run from year to second, so two snapshots in the same second get the same name.
    return "Tessaron-" + time.formatted ("%Y%m%d-%H%M%S") + ".png";
}

juce::String SnapshotWriter::getSnapshotFolder() const
{
    if (candidateFolders == nullptr)
        return {};

    for (const auto& candidate : candidateFolders())
        if (candidate.getFullPathName().isNotEmpty() && candidate.isDirectory())
            return candidate.getChildFile ("Tessaron").getFullPathName();

    return {};
}

juce::String SnapshotWriter::snapshotFolderText() const
{
    const auto path = getSnapshotFolder();
    if (path.isEmpty())
        return {};

    const juce::File folder (path);
    // Only the last two path parts are shown, the parent directory's name then the folder's.
    return folder.getParentDirectory().getFileName() + "/" + folder.getFileName();
}

juce::String SnapshotWriter::saveSnapshot (juce::Component& component, const SnapshotCaption& caption) const
{
    const auto image = renderSnapshot (component, caption);
    if (! image.isValid())
        return {};

    const auto folderPath = getSnapshotFolder();
    if (folderPath.isEmpty())
        return {};

    const juce::File folder (folderPath);
    // The save continues when the folder already exists and fails only if it cannot be made.
    if (folder.createDirectory().failed())
        return {};

    auto file = folder.getChildFile (fileNameFor (clock != nullptr ? clock() : juce::Time::getCurrentTime()));
    // A same-second name gets a numbered sibling. If something that is not a file, such as a
    // directory, holds the name, the save fails instead of replacing it.
    if (file.existsAsFile())
        file = file.getNonexistentSibling();
    if (file.exists())
        return {};

    auto stream = openStream != nullptr ? openStream (file) : nullptr;
    if (stream == nullptr)
        return {};

    // A file this call began must not stay behind half written.
    const auto discard = [&]
    {
        stream.reset();
        file.deleteFile();
        return juce::String();
    };

    CheckedStream checked (*stream);
    juce::PNGImageFormat png;
    // The PNG goes through the checking wrapper so that a refused write is caught even if the
    // format writer reports success.
    if (! png.writeImageToStream (image, checked))
        return discard();

    // Flushing first pushes out buffered bytes, so a late write failure shows in the flag or in
    // the file stream's status.
    checked.flush();
    // The status check applies only when the opener returned a file stream.
    auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get());
    if (checked.failed || (fileStream != nullptr && fileStream->getStatus().failed()))
        return discard();

    // The stream is closed before the path is returned, so the file is complete.
    stream.reset();
    return file.getFullPathName();
}
