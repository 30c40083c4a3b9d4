#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Asks the maker's web site, at most once per calendar day and once per object, for the
    newest version, remembers it in the user settings and reports it on the message thread.

    All failures are silent: nothing is stored and nothing is reported. */
class UpdateChecker : public juce::Thread,
                      public juce::AsyncUpdater
{
public:
    using ResultCallback = std::function<void (juce::String latestVersion, bool updateAvailable)>;

    static constexpr int defaultRequestTimeoutMs = 5000;
    static constexpr int maxBodyBytes = 64 * 1024;

    explicit UpdateChecker (juce::String currentVersion, int requestTimeoutMs = defaultRequestTimeoutMs);
    ~UpdateChecker() override;

    /** Starts the check on its own thread when none has succeeded today. Only the first
        call on an object does anything. */
    void checkIfDue();

    void run() override;
    void handleAsyncUpdate() override;

    /** Message thread. An empty function removes the callback. */
    void setUpdateCallback (ResultCallback callback);

    /** True when the stored latest version is newer than the running one. */
    bool hasCachedUpdate() const;

    static juce::String getLatestKnownVersion();

    /** -1, 0 or 1; dot-separated parts compare as integers, a missing part counts as 0. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** Today's local date as "%Y-%m-%d". */
    static juce::String todayString();

    /** True for 1 to 4 dot-separated decimal integers of at most 32 characters in all. */
    static bool isWellFormedVersion (const juce::String& version);

    /** Takes the version out of a downloaded document, stores it and schedules its
        delivery; false (nothing stored or delivered) for anything malformed. */
    bool processVersionResponse (const juce::String& body);

private:
    juce::String fetchVersionDocument();

    const juce::String currentVersion;
    std::atomic<bool> checkStarted { false };

    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    juce::CriticalSection resultLock;
    juce::String latestVersion;
    bool updateAvailable = false;

    juce::CriticalSection callbackLock;
    ResultCallback onResult;

    const int requestTimeoutMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
