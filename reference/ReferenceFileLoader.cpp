#include "reference/ReferenceFileLoader.h"

#include "core/GatingHistogram.h"
#include "core/LoudnessMeter.h"
#include "reference/LoopResampler.h"
#include "reference/ReferenceFiles.h"
#include "reference/SampleBounds.h"
#include "reference/StereoDownmixReader.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double maxLoopSeconds = 60.0;
}

ReferenceFileLoader::ReferenceFileLoader()
    : juce::Thread ("Tessaron Reference Loader")
{
    registerReferenceFormats (formats);
    startThread();
}

ReferenceFileLoader::~ReferenceFileLoader()
{
    // The worker leaves within the read under way, however long its work (the readers' own
    // passes over a file stop too), so it is waited for and never killed: a thread killed
    // mid-read unwinds through code not made for it and takes the process down.
    signalThreadShouldExit();
    notify();
    stopThread (-1);

    // The framework's wait for the thread is a polling loop that race checkers cannot see;
    // this makes the worker's last use of the formats visibly come before their destruction.
    juce::ignoreUnused (workerDone.load (std::memory_order_acquire));
}

//==============================================================================
void ReferenceFileLoader::postRequest (ReferenceRequest request)
{
    {
        const juce::ScopedLock sl (lock);
        request.generation = ++generationCounter;
        pendingRequest = std::move (request);
    }

    notify();
}

void ReferenceFileLoader::loadFile (const juce::String& path)
{
    ReferenceRequest request;
    request.type = 1;
    request.path = path;

    // One locked step: work on the previous file must not publish after this was posted.
    {
        const juce::ScopedLock sl (lock);
        currentAnalysis.reset();
        resultReady = false;
        loopResult.reset();
        request.generation = ++generationCounter;
        pendingRequest = std::move (request);
    }

    notify();
}

void ReferenceFileLoader::requestLoop (double loopStart, double loopEnd, double hostSampleRate)
{
    ReferenceRequest request;
    request.type = 2;
    request.path = getCurrentPath();
    request.loopStart = loopStart;
    request.loopEnd = loopEnd;
    request.hostSampleRate = hostSampleRate;
    postRequest (std::move (request));
}

void ReferenceFileLoader::clear()
{
    {
        const juce::ScopedLock sl (lock);
        ++generationCounter;
        pendingRequest = ReferenceRequest();
        currentAnalysis.reset();
        resultAnalysis.reset();
        resultReady = false;
        loopResult.reset();
    }

    // So that the worker lets go of the file.
    notify();
}

bool ReferenceFileLoader::takeAnalysis (ReferenceAnalysis& out)
{
    const juce::ScopedLock sl (lock);

    if (! resultReady)
        return false;

    out = resultAnalysis;
    resultReady = false;
    return true;
}

std::unique_ptr<LoopBuffer> ReferenceFileLoader::takeLoopBuffer()
{
    const juce::ScopedLock sl (lock);
    return std::move (loopResult);
}

bool ReferenceFileLoader::isStale (const ReferenceRequest& request) const
{
    const juce::ScopedLock sl (lock);
    return generationCounter != request.generation;
}

juce::String ReferenceFileLoader::getCurrentPath() const
{
    const juce::ScopedLock sl (lock);
    return currentAnalysis.path;
}

bool ReferenceFileLoader::shouldAbandon (const ReferenceRequest& request) const
{
    return threadShouldExit() || isStale (request);
}

bool ReferenceFileLoader::mayPublish (const ReferenceRequest& request) const
{
    // Once asked to stop, the readers see the file end where the stop came: what they gave is
    // no result.
    return generationCounter == request.generation && ! threadShouldExit();
}

//==============================================================================
void ReferenceFileLoader::run()
{
    while (! threadShouldExit())
    {
        ReferenceRequest request;

        {
            const juce::ScopedLock sl (lock);
            request = pendingRequest;
            pendingRequest.type = 0;
        }

        if (request.type == 0)
        {
            closeUnusedFile();
            wait (-1);
        }
        else
        {
            work (request);
        }
    }

    workerDone.store (true, std::memory_order_release);
}

void ReferenceFileLoader::work (const ReferenceRequest& request)
{
    // A file may make a library throw, or ask for more memory than there is: it is refused,
    // and the thread stays for the next request.
    try
    {
        if (request.type == 1)
            analyse (request);
        else
            renderLoop (request);

        return;
    }
    catch (...) {}

    analysedFile = {};

    try
    {
        ReferenceAnalysis refusal;
        refusal.path = request.path;
        refusal.error = unreadableText;
        publish (request, std::move (refusal));
    }
    catch (...) {}
}

std::unique_ptr<juce::AudioFormatReader> ReferenceFileLoader::openReader (const juce::String& path, juce::String& error)
{
    // A FIFO or device would block the open; a relative path would depend on the working folder.
    if (! isRegularFile (path))
    {
        error = notFoundText;
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

    if (reader == nullptr)
    {
        error = unreadableText;
        return nullptr;
    }

    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 1 || reader->numChannels == 0)
    {
        error = noAudioText;
        return nullptr;
    }

    // Absurd rates overflow the region arithmetic or ask for gigabytes.
    if (! (reader->sampleRate >= minSampleRate && reader->sampleRate <= maxSampleRate))
    {
        error = unreadableText;
        return nullptr;
    }

    // Files of more than two channels are analysed, drawn and played as their stereo fold-down.
    auto stereo = StereoDownmixReader::toStereo (std::move (reader));

    if (stereo == nullptr)
        error = unreadableText;

    return stereo;
}

void ReferenceFileLoader::closeUnusedFile()
{
    bool current = false;

    {
        const juce::ScopedLock sl (lock);
        current = currentAnalysis.valid && currentAnalysis.path == analysedFile.path;
    }

    if (! current)
        analysedFile = {};
}

void ReferenceFileLoader::analyse (const ReferenceRequest& request)
{
    // The current analysis was forgotten when this was posted.
    analysedFile = {};

    ReferenceAnalysis result;
    OpenFile opened;

    if (analyseFile (request, result, opened) && publish (request, std::move (result)))
        analysedFile = std::move (opened);
}

bool ReferenceFileLoader::analyseFile (const ReferenceRequest& request, ReferenceAnalysis& result, OpenFile& opened)
{
    result = {};
    result.path = request.path;

    // Taken before the file is opened: any change from here on makes the file another one.
    opened.path = request.path;
    opened.identity = FileIdentity::of (request.path);
    opened.reader = openReader (request.path, result.error);

    if (opened.reader != nullptr)
    {
        // A length the header claims far beyond the data leaves the first pass's overview in
        // a few buckets, and a reader that gave up samples it had handed out leaves a measure
        // of samples no loop plays; the second pass knows the real length. A file whose
        // length falls short in that pass too is refused.
        auto outcome = measure (*opened.reader, request, result);

        if (outcome == Measure::measureAgain)
            outcome = measure (*opened.reader, request, result);

        if (outcome == Measure::abandoned)
            return false;

        if (outcome == Measure::measureAgain)
            result.error = unreadableText;
    }

    if (! result.valid)
        opened.reader.reset();

    return true;
}

bool ReferenceFileLoader::publish (const ReferenceRequest& request, ReferenceAnalysis result)
{
    const juce::ScopedLock sl (lock);

    if (! mayPublish (request))
        return false;

    resultAnalysis = result;
    resultReady = true;

    if (! result.valid)
    {
        currentAnalysis.reset();
        return false;
    }

    currentAnalysis = std::move (result);
    return true;
}

ReferenceFileLoader::Measure ReferenceFileLoader::measure (juce::AudioFormatReader& reader, const ReferenceRequest& request,
                                                          ReferenceAnalysis& result)
{
    // Eight fine buckets to each overview bucket: when the real end comes a little before
    // the claimed one, the overview is folded from them instead of measured again.
    constexpr int fineFactor = 8;
    constexpr int fineSize = ReferenceAnalysis::overviewSize * fineFactor;

    const auto claimed = reader.lengthInSamples;
    const auto mono = reader.numChannels == 1;
    std::vector<float> fineLows ((size_t) fineSize, 0.0f), fineHighs ((size_t) fineSize, 0.0f);

    // The meter's own integrated reading covers only the last hour and refreshes once a
    // second; the histogram takes every gating block of the file up to its end.
    LoudnessMeter meter;
    meter.prepare (reader.sampleRate);
    GatingHistogram programme;
    meter.setProgrammeHistogram (&programme);
    juce::AudioBuffer<float> work (2, blockSize);

    const auto factor = (double) fineSize / (double) claimed;
    juce::int64 samplesRead = 0, stretches = 0, damagedStretches = 0;
    static_assert (blockSize % SampleBounds::stretchLength == 0, "stretches start at multiples of their length in the file");

    // The reader may find its real end and shrink its length while reading.
    for (juce::int64 start = 0; start < reader.lengthInSamples; start += blockSize)
    {
        if (shouldAbandon (request))
            return Measure::abandoned;

        const auto wanted = (int) std::min ((juce::int64) blockSize, reader.lengthInSamples - start);
        work.clear();
        reader.read (&work, 0, wanted, start, true, true);
        const auto n = (int) std::min ((juce::int64) wanted, reader.lengthInSamples - start);

        if (n <= 0)
            break;

        auto* left = work.getWritePointer (0);
        auto* right = work.getWritePointer (1);

        for (int from = 0; from < n; from += SampleBounds::stretchLength)
        {
            const auto length = std::min (SampleBounds::stretchLength, n - from);
            auto replaced = SampleBounds::replaceOutOfBounds (left + from, length);

            if (! mono)
                replaced += SampleBounds::replaceOutOfBounds (right + from, length);

            ++stretches;
            damagedStretches += SampleBounds::isDamaged (replaced, mono ? length : 2 * length) ? 1 : 0;
        }

        if (mono)
            juce::FloatVectorOperations::copy (right, left, n);

        meter.process (left, right, n);

        for (int i = 0; i < n; ++i)
        {
            const auto bucket = juce::jlimit (0, fineSize - 1, (int) ((double) (start + i) * factor));
            const auto m = (left[i] + right[i]) * 0.5f;
            fineLows[(size_t) bucket] = std::min (fineLows[(size_t) bucket], m);
            fineHighs[(size_t) bucket] = std::max (fineHighs[(size_t) bucket], m);
        }

        samplesRead = start + n;
    }

    // The reader gave up samples it had handed out (its decoder refused more of the stream
    // than it decoded): the loops would not play what was measured. What counts is what it
    // gives from now on.
    if (reader.lengthInSamples < samplesRead)
        return Measure::measureAgain;

    // Nothing decoded, or noise that no speaker should get: not audio this format can carry.
    if (samplesRead < 1 || SampleBounds::isNoise (damagedStretches, stretches))
    {
        result.error = unreadableText;
        return Measure::done;
    }

    if (samplesRead * fineFactor < claimed)
        return Measure::measureAgain;

    // Each overview bucket takes every fine bucket its span of the real length touches; with
    // the claimed length right, that is exactly its own eight.
    result.overviewMin.assign (ReferenceAnalysis::overviewSize, 0.0f);
    result.overviewMax.assign (ReferenceAnalysis::overviewSize, 0.0f);
    const auto finePerBucket = (double) fineFactor * (double) samplesRead / (double) claimed;

    for (int b = 0; b < ReferenceAnalysis::overviewSize; ++b)
    {
        const auto first = std::min (fineSize - 1, (int) std::floor (b * finePerBucket));
        const auto last = std::min (fineSize - 1, std::max (first, (int) std::ceil ((b + 1) * finePerBucket) - 1));
        result.overviewMin[(size_t) b] = *std::min_element (fineLows.begin() + first, fineLows.begin() + last + 1);
        result.overviewMax[(size_t) b] = *std::max_element (fineHighs.begin() + first, fineHighs.begin() + last + 1);
    }

    result.durationSeconds = (double) samplesRead / reader.sampleRate;
    result.loudnessLufs = programme.integratedLufs();
    result.valid = true;
    return Measure::done;
}

void ReferenceFileLoader::renderLoop (const ReferenceRequest& request)
{
    ReferenceAnalysis analysis;

    {
        const juce::ScopedLock sl (lock);
        analysis = currentAnalysis;
    }

    if (! analysis.valid || analysis.path != request.path)
        return;

    // Bounced again under the same name since its analysis: what is drawn and measured must
    // be this file, so it is analysed anew and only that goes out. The panel asks for the
    // loop of every new analysis, fitted to its length; rendering one here as well would
    // restart the player twice. A file gone or broken since goes out as the failure it is,
    // and the panel stops offering it.
    if (analysedFile.reader == nullptr || analysedFile.path != request.path
        || analysedFile.identity != FileIdentity::of (request.path))
    {
        OpenFile opened;

        if (analyseFile (request, analysis, opened) && publish (request, analysis))
            analysedFile = std::move (opened);

        return;
    }

    auto& reader = analysedFile.reader;

    const auto duration = analysis.durationSeconds;
    const auto start = request.loopStart < 0.0 ? 0.0 : std::min (duration, request.loopStart);
    auto end = start > request.loopEnd ? start : std::min (duration, request.loopEnd);

    if (end - start > maxLoopSeconds)
        end = start + maxLoopSeconds;

    if (! (start < end))
        return;

    const auto fileRate = reader->sampleRate;
    const auto count = (int) ((end - start) * fileRate);

    if (count <= 0)
        return;

    const auto firstSample = (juce::int64) (fileRate * start);
    const auto targetRate = request.hostSampleRate > 0.0 ? request.hostSampleRate : fileRate;
    const auto resample = std::abs (fileRate - targetRate) >= 1.0e-6;
    const auto mono = reader->numChannels == 1;

    // A resampled loop reads the file's own samples around the region, so that it sounds as
    // that stretch of the file does, edges included.
    const auto lead = resample ? LoopResampler::leadFor (fileRate, targetRate) : 0;
    const auto total = lead + count + (resample ? LoopResampler::tailFor (fileRate, targetRate) : 0);

    juce::AudioBuffer<float> region (2, total);
    region.clear();

    // In blocks, so a stop or a newer request is noticed long before the thread's time-out.
    for (int done = 0; done < total; done += blockSize)
    {
        if (shouldAbandon (request))
            return;

        const auto n = std::min (blockSize, total - done);
        reader->read (&region, done, n, firstSample - lead + done, true, true);
    }

    // Whatever the decoder made of damaged data, nothing a speaker cannot take is played.
    SampleBounds::replaceOutOfBounds (region.getWritePointer (0), total);

    if (mono)
        region.copyFrom (1, 0, region, 0, 0, total);
    else
        SampleBounds::replaceOutOfBounds (region.getWritePointer (1), total);

    if (shouldAbandon (request))
        return;

    auto loop = std::make_unique<LoopBuffer>();
    loop->loopStartSeconds = start;
    loop->loudnessLufs = analysis.loudnessLufs;

    if (! resample)
    {
        loop->audio = std::move (region);
    }
    else
    {
        const auto ratio = fileRate / targetRate;
        const auto outputLength = std::max (1, (int) ((double) count / ratio));

        if (! LoopResampler::render (region, lead, fileRate, targetRate, loop->audio, outputLength))
            return;

        // The filter may overshoot samples right at the bound.
        for (int c = 0; c < 2; ++c)
        {
            auto* rendered = loop->audio.getWritePointer (c);
            juce::FloatVectorOperations::clip (rendered, rendered, -SampleBounds::maxMagnitude,
                                               SampleBounds::maxMagnitude, outputLength);
        }
    }

    const juce::ScopedLock sl (lock);

    if (mayPublish (request))
        loopResult = std::move (loop);
}
