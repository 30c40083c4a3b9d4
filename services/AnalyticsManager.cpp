/*
 * Takes usage events from any thread and posts them from its own worker thread. trackEvent checks
 * consent, copies the event into the queue under queueLock and signals wakeEvent. run waits on
 * that event, takes the whole queue, and hands each event to the injected sender or to sendEvent.
 * sendEvent publishes its stack-held stream in activeStream under streamLock so the destructor can
 * cancel a blocked connection. It checks shutdown under that same lock, so once the destructor has
 * cancelled, no new request starts.
 */
#include "services/AnalyticsManager.h"

#include "services/ServiceEndpoints.h"
#include "ui/ScopedSettings.h"
#include "ui/SettingsAccessors.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace
{
    constexpr const char* clientIdKey = "analyticsClientId";
}

AnalyticsManager::AnalyticsManager (Sender eventSender, int timeoutMs)
    : juce::Thread ("AnalyticsManager"),
      sender (std::move (eventSender)),
      requestTimeoutMs (timeoutMs)
{
    // wakeEvent is manual-reset, so the signal from the trackEvent below stays set even if run has
    // not reached its wait yet. The first event is not lost.
    startThread (juce::Thread::Priority::low);

    AnalyticsEvent loaded;
    loaded.name = "plugin_loaded";
    loaded.params.set ("version", JucePlugin_VersionString);
    loaded.params.set ("os", operatingSystemName());
    loaded.params.set ("format", pluginFormatName());
    trackEvent (loaded);
}

AnalyticsManager::~AnalyticsManager()
{
    // shutdown is set before the signal so that run's checks, and sendEvent's check under
    // streamLock, see it once the infinite wait returns.
    shutdown = true;
    signalThreadShouldExit();
    wakeEvent.signal();

    {
        // Held so that sendEvent cannot clear activeStream and destroy its local stream between
        // the null check and cancel().
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    stopThread (2000);
    // Events still queued are dropped with the queue.
}

bool AnalyticsManager::isEnabled() const
{
    // Read on every call, so a change of consent applies from the next offered event.
    return loadAnalyticsConsent();
}

void AnalyticsManager::trackEvent (const AnalyticsEvent& event)
{
    if (! isEnabled())
        return;

    {
        const juce::ScopedLock sl (queueLock);
        queue.push_back (event);
    }

    wakeEvent.signal();
}

void AnalyticsManager::run()
{
    if (threadShouldExit())
        return;

    for (;;)
    {
        if (shutdown)
            return;

        wakeEvent.wait (-1);
        // Reset before the queue is taken. A trackEvent that signals after the reset has already
        // pushed its event, so that event lands in this batch or the next. The wait that follows
        // may then return at once with an empty queue, which does no harm.
        wakeEvent.reset();

        if (threadShouldExit() || shutdown)
            return;

        std::vector<AnalyticsEvent> batch;

        {
            const juce::ScopedLock sl (queueLock);
            // Swapping leaves an empty queue and releases the lock before any network call, so
            // trackEvent never waits on a request.
            batch.swap (queue);
        }

        for (const auto& event : batch)
        {
            // On exit, the rest of the batch is dropped without being sent.
            if (threadShouldExit() || shutdown)
                break;

            if (sender)
                sender (event);
            else
                sendEvent (event);
        }

        if (threadShouldExit())
            return;
    }
}

juce::String AnalyticsManager::makeRequestBody (const juce::String& clientId, const AnalyticsEvent& event)
{
    auto params = std::make_unique<juce::DynamicObject>();

    // Keys and values are paired by index, in the order the parameters were set.
    for (int i = 0; i < event.params.size(); ++i)
        params->setProperty (event.params.getAllKeys()[i], event.params.getAllValues()[i]);

    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("name", event.name);
    // release() hands the object to the reference-counted var, so the unique_ptr does not delete
    // it as well.
    entry->setProperty ("params", juce::var (params.release()));

    juce::Array<juce::var> events;
    events.add (juce::var (entry.release()));

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("client_id", clientId);
    root->setProperty ("events", events);

    return juce::JSON::toString (juce::var (root.release()));
}

bool AnalyticsManager::sendEvent (const AnalyticsEvent& event)
{
    // Read per event, so changed settings apply without a restart.
    const auto endpoint = ServiceEndpoints::analytics();

    if (! endpoint.isComplete())
        return false;

    const auto body = makeRequestBody (getClientId(), event);

    const auto url = juce::URL (endpoint.collectUrl)
                         .withParameter ("measurement_id", endpoint.measurementId)
                         .withParameter ("api_secret", endpoint.apiSecret)
                         .withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));

    // false: the query stays in the address and the body is the JSON alone.
    juce::WebInputStream stream (url, false);
    // No redirect is followed: it could carry the query with the secret anywhere.
    stream.withConnectionTimeout (requestTimeoutMs)
          .withNumRedirectsToFollow (0)
          .withExtraHeaders ("Content-Type: application/json");

    {
        const juce::ScopedLock sl (streamLock);

        // Checked under the lock the destructor cancels under. If shutdown is already set, this
        // stream is never published or connected.
        if (threadShouldExit() || shutdown)
            return false;

        activeStream = &stream;
    }

    // connect() also succeeds on an HTTP error status: only a 2xx answer counts.
    const bool delivered = stream.connect (nullptr)
                           && ! stream.isError()
                           && stream.getStatusCode() >= 200
                           && stream.getStatusCode() < 300;

    {
        const juce::ScopedLock sl (streamLock);
        // Cleared before the local stream goes out of scope, so the destructor never cancels a
        // destroyed stream.
        activeStream = nullptr;
    }

    return delivered;
}

juce::String AnalyticsManager::getClientId()
{
    ScopedSettings settings;
    // When no settings are available, each call makes a new id that is never stored.
    auto id = settings ? settings->getValue (clientIdKey, {}) : juce::String();

    if (id.isEmpty())
    {
        id = juce::Uuid().toString();

        if (settings)
        {
            settings->setValue (clientIdKey, id);
            settings->saveIfNeeded();
        }
    }

    return id;
}

juce::String AnalyticsManager::operatingSystemName()
{
    using OS = juce::SystemStats::OperatingSystemType;

    static constexpr std::pair<OS, const char*> names[] = {
        { juce::SystemStats::Win2000,    "Windows 2000" },
        { juce::SystemStats::WinXP,      "Windows XP" },
        { juce::SystemStats::WinVista,   "Windows Vista" },
        { juce::SystemStats::Windows7,   "Windows 7" },
        { juce::SystemStats::Windows8_0, "Windows 8.0" },
        { juce::SystemStats::Windows8_1, "Windows 8.1" },
        { juce::SystemStats::Windows10,  "Windows 10" },
        { juce::SystemStats::Windows11,  "Windows 11" },
    };

    const auto type = juce::SystemStats::getOperatingSystemType();

    for (const auto& [os, name] : names)
        if (os == type)
            return name;

    // Any type not in the table, including every non-Windows system, gives this name.
    return "Unknown OS";
}

juce::String AnalyticsManager::pluginFormatName()
{
    using Wrapper = juce::AudioProcessor::WrapperType;

    static constexpr std::pair<Wrapper, const char*> names[] = {
        { juce::AudioProcessor::wrapperType_VST3,       "VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit,  "AU" },
        { juce::AudioProcessor::wrapperType_AAX,        "AAX" },
        { juce::AudioProcessor::wrapperType_Standalone, "Standalone" },
    };

    const auto type = juce::PluginHostType::getPluginLoadedAs();

    for (const auto& [wrapper, name] : names)
        if (wrapper == type)
            return name;

    // Hosts not in the table, for example LV2, are reported as "Unknown".
    return "Unknown";
}
