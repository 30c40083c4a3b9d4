#pragma once

#include "services/AnalyticsEvent.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

/** Sends anonymous usage events, one POST per event, from a queue drained by its own
    thread. Nothing is queued unless the user has consented ("analyticsConsent"), which
    is read each time an event is offered. Offering never waits for the network. */
class AnalyticsManager : public juce::Thread
{
public:
    using Sender = std::function<void (const AnalyticsEvent&)>;

    static constexpr int defaultRequestTimeoutMs = 5000;

    /** Starts the thread and offers "plugin_loaded". A non-empty sender receives every
        event on the worker thread in place of the request. */
    explicit AnalyticsManager (Sender sender = {}, int requestTimeoutMs = defaultRequestTimeoutMs);
    ~AnalyticsManager() override;

    /** Queues a copy of the event when the user has consented; otherwise does nothing. */
    void trackEvent (const AnalyticsEvent& event);

    void run() override;

    /** Posts one event; true only when the service answered with a 2xx status. False,
        with nothing sent, when no collect URL, measurement id or API secret is set. */
    bool sendEvent (const AnalyticsEvent& event);

    /** The stored client id; a new random one is made and stored on first use. */
    static juce::String getClientId();

    /** The user's consent setting. */
    bool isEnabled() const;

    static juce::String operatingSystemName();
    static juce::String pluginFormatName();

    /** The request body: client id, then one event with its name and parameters. */
    static juce::String makeRequestBody (const juce::String& clientId, const AnalyticsEvent& event);

private:
    juce::CriticalSection queueLock;
    std::vector<AnalyticsEvent> queue;
    juce::WaitableEvent wakeEvent { true };
    std::atomic<bool> shutdown { false };

    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    Sender sender;
    const int requestTimeoutMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyticsManager)
};
