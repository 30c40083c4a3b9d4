#pragma once

#include "reference/FileIdentity.h"
#include "reference/ReferencePlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

/** One job for the reference loader. */
struct ReferenceRequest
{
    int type = 0;                 // 0 none, 1 analyse, 2 loop
    juce::String path;
    double loopStart = 0.0;       // seconds (loop requests)
    double loopEnd = 0.0;
    double hostSampleRate = 0.0;  // 0 or below: the file's own rate
    int generation = 0;           // set when posted
};

/** What the analysis of a reference file found. */
struct ReferenceAnalysis
{
    static constexpr int overviewSize = 2048;

    juce::String path;
    double durationSeconds = 0.0;
    float loudnessLufs = -100.0f;
    std::vector<float> overviewMin;
    std::vector<float> overviewMax;
    bool valid = false;
    juce::String error;

    void reset() { *this = ReferenceAnalysis(); }
};

/** The background thread that decodes and measures reference files and renders loop regions
    at the host rate.

    The message thread posts requests and takes results under one lock that is never held
    while decoding. Every newer request, and every clear, makes running work stale: only the
    newest request's results are published. Destruction waits for the thread, which leaves
    its work within the read under way: the formats' own passes over a file (at open, in a
    jump) end on a thread asked to stop, and nothing read after that is published.

    The reader of the current analysis stays open for its loops, which so start from a
    decoder that has been through the whole file. Each loop first checks that the file at the
    path is still the one analysed; one replaced since (a bounce to the same name) is analysed
    anew, and that analysis is published before the loop. */
class ReferenceFileLoader : private juce::Thread
{
public:
    static constexpr const char* unreadableText = "Unsupported or unreadable file";
    static constexpr const char* noAudioText = "File contains no audio";
    static constexpr const char* notFoundText = "File not found";

    ReferenceFileLoader();
    ~ReferenceFileLoader() override;

    void postRequest (ReferenceRequest request);

    /** Forgets the current file and posts its analysis, in one step under the lock. */
    void loadFile (const juce::String& path);

    /** Renders a region of the currently analysed file. */
    void requestLoop (double loopStart, double loopEnd, double hostSampleRate);

    /** Makes all running work stale and empties every slot. */
    void clear();

    bool takeAnalysis (ReferenceAnalysis& out);
    std::unique_ptr<LoopBuffer> takeLoopBuffer();
    bool isStale (const ReferenceRequest& request) const;

    /** The path of the last valid analysis. */
    juce::String getCurrentPath() const;

    /** The formats the loader reads; register further ones before posting requests. */
    juce::AudioFormatManager& getFormatManager() noexcept { return formats; }

    /** Sample rates outside this range are refused as unreadable. */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    /** Samples read per block, for analysis and loop rendering alike. */
    static constexpr int blockSize = 32768;

private:
    /** A file as an analysis found it, with the reader that read it. */
    struct OpenFile
    {
        juce::String path;
        FileIdentity identity;
        std::unique_ptr<juce::AudioFormatReader> reader;
    };

    void run() override;

    /** One request; whatever fails in it ends in the file refused, never in a silent thread. */
    void work (const ReferenceRequest& request);
    void analyse (const ReferenceRequest& request);

    /** Opens and measures the request's file; the reader is kept only with a valid result.
        False when the work was abandoned. */
    bool analyseFile (const ReferenceRequest& request, ReferenceAnalysis& result, OpenFile& opened);

    /** Lets go of the open file once its analysis is no longer the current one. */
    void closeUnusedFile();

    enum class Measure { done, measureAgain, abandoned };

    /** One pass over the file into the result; again when the real length fell far short of
        the claimed one, or below what the pass read. */
    Measure measure (juce::AudioFormatReader& reader, const ReferenceRequest& request, ReferenceAnalysis& result);
    void renderLoop (const ReferenceRequest& request);

    /** Makes a result the one the panel takes next, unless the request is stale; a failure
        also forgets the current analysis, so no loop is rendered from it. True when a valid
        result became the current analysis. */
    bool publish (const ReferenceRequest& request, ReferenceAnalysis result);

    /** A reader for a regular file with a sensible rate, or null with the reason. */
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::String& path, juce::String& error);

    /** True when the thread should leave or the request has been overtaken. */
    bool shouldAbandon (const ReferenceRequest& request) const;

    /** Whether the request's work may go out; the lock must be held. */
    bool mayPublish (const ReferenceRequest& request) const;

    juce::AudioFormatManager formats;

    mutable juce::CriticalSection lock;
    ReferenceRequest pendingRequest;
    int generationCounter = 0;
    ReferenceAnalysis currentAnalysis;
    ReferenceAnalysis resultAnalysis;
    bool resultReady = false;
    std::unique_ptr<LoopBuffer> loopResult;

    OpenFile analysedFile;   // worker thread only: the file of the current analysis

    std::atomic<bool> workerDone { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceFileLoader)
};
