/*
 * Runs a version lookup on a background thread at most once per object and, judged by a stored
 * date string, once per day. checkIfDue decides whether to start the thread. run fetches a bounded
 * JSON document through fetchVersionDocument, then hands it to processVersionResponse, which
 * validates it, writes the date and version to the settings, records the result under resultLock
 * and posts an async update. handleAsyncUpdate later copies that result and the callback, each
 * under its own lock, and calls the callback on the message thread. The live stream pointer is
 * shared with the destructor under streamLock so that teardown can cancel a blocking request.
 */
#include "services/UpdateChecker.h"

#include "core/ExternalXml.h"
#include "services/ServiceEndpoints.h"
#include "ui/ScopedSettings.h"

#include <cstdlib>

namespace
{
    // Holds the date of the last check that produced a valid version; only processVersionResponse
    // writes it, so a failed check leaves the old date and a later object retries.
    constexpr const char* lastCheckDateKey = "lastUpdateCheckDate";
    // Read by getLatestKnownVersion even when no check runs on this object.
    constexpr const char* latestKnownVersionKey = "latestKnownVersion";

    // The C library's atoi, without its undefined behaviour on overflow.
    long long leadingInteger (const juce::String& part)
    {
        // strtoll skips leading blanks, stops at the first non-digit and clamps on overflow, so
        // "12abc" gives 12 and an empty part gives 0.
        return std::strtoll (part.toRawUTF8(), nullptr, 10);
    }

    // Redirects are not followed, so a 3xx status also fails here.
    bool isStatusOk (int status) { return status >= 200 && status < 300; }
}

UpdateChecker::UpdateChecker (juce::String version, int timeoutMs)
    : juce::Thread ("Tessaron UpdateChecker"),
      currentVersion (std::move (version)),
      requestTimeoutMs (timeoutMs)
{
}

UpdateChecker::~UpdateChecker()
{
    // Emptying the callback first means nothing is delivered while the object is torn down.
    setUpdateCallback ({});
    // The flag is raised before the lock is taken: fetchVersionDocument tests it under the same
    // lock before registering its stream, so either the stream is already registered and is
    // cancelled below, or the thread sees the flag and never connects.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // Cancelling the stream lets a blocking connect or read return within this wait.
    stopThread (2000);
    // Once the thread has stopped, no new trigger can arrive, so this drops any update already
    // posted.
    cancelPendingUpdate();
}

juce::String UpdateChecker::todayString()
{
    return juce::Time::getCurrentTime().formatted ("%Y-%m-%d");
}

void UpdateChecker::checkIfDue()
{
    bool expected = false;

    // Only the call that flips false to true goes on; any later call, from any thread, returns, so
    // startThread runs at most once.
    if (! checkStarted.compare_exchange_strong (expected, true))
        return;

    const auto today = todayString();
    juce::String stored;

    {
        ScopedSettings settings;

        // Without settings, stored stays empty, differs from today and the check runs.
        if (settings)
            stored = settings->getValue (lastCheckDateKey, {});
    }

    // Plain string inequality, so any stored date other than today, earlier or later, starts a
    // check.
    if (stored != today)
        startThread();
}

void UpdateChecker::run()
{
    const auto body = fetchVersionDocument();

    if (threadShouldExit() || body.isEmpty())
        return;

    processVersionResponse (body);
}

juce::String UpdateChecker::fetchVersionDocument()
{
    const auto address = ServiceEndpoints::versionDocumentUrl();

    if (address.isEmpty())
        return {};

    juce::WebInputStream stream (juce::URL (address), false);
    // A redirect could lead anywhere, plain http included: it counts as a failed request.
    stream.withConnectionTimeout (requestTimeoutMs).withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (streamLock);

        if (threadShouldExit())
            return {};

        // Points at a stack object; it is cleared under the lock before the function returns.
        activeStream = &stream;
    }

    juce::MemoryOutputStream received;
    // Set only when reading reaches the end without error; leaving the loop early because of exit
    // or an oversize body keeps it false, and the body is discarded.
    bool complete = false;

    // Only a successful response of bounded size counts; an error page or an endless body does not.
    if (stream.connect (nullptr) && ! threadShouldExit() && ! stream.isError() && isStatusOk (stream.getStatusCode()))
    {
        char buffer[4096];

        for (;;)
        {
            if (threadShouldExit())
                break;

            // One byte beyond the limit is enough to know the body is too large.
            const auto room = (size_t) maxBodyBytes + 1 - received.getDataSize();
            const auto bytesRead = stream.read (buffer, (int) juce::jmin (sizeof (buffer), room));

            if (bytesRead <= 0)
            {
                complete = ! stream.isError();
                break;
            }

            received.write (buffer, (size_t) bytesRead);

            if (received.getDataSize() > (size_t) maxBodyBytes)
                break;
        }
    }

    {
        const juce::ScopedLock sl (streamLock);
        // Cleared before the stream goes out of scope, so the destructor never cancels a destroyed
        // stream.
        activeStream = nullptr;
    }

    // Text that is not UTF-8 is no document; the framework's decoder would also read past
    // a sequence cut off at the end.
    if (! complete || ! ExternalXml::isValidUtf8 (static_cast<const char*> (received.getData()), received.getDataSize()))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (received.getData()), (int) received.getDataSize());
}

bool UpdateChecker::isWellFormedVersion (const juce::String& version)
{
    // "1.2.3" gives three digit-only parts and passes; "1.2-beta" fails containsOnly; "1.2.3.4.5"
    // has five parts and fails.
    if (version.isEmpty() || version.length() > 32)
        return false;

    const auto parts = juce::StringArray::fromTokens (version, ".", "");

    if (parts.size() < 1 || parts.size() > 4)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return false;

    return true;
}

bool UpdateChecker::processVersionResponse (const juce::String& body)
{
    // Invalid JSON parses to a void var, which is not an object.
    const auto document = juce::JSON::parse (body);

    if (! document.isObject())
        return false;

    // A missing property becomes an empty string, which isWellFormedVersion rejects.
    const auto version = document.getProperty ("version", {}).toString().trim();

    if (! isWellFormedVersion (version))
        return false;

    {
        ScopedSettings settings;

        if (settings)
        {
            settings->setValue (lastCheckDateKey, todayString());
            settings->setValue (latestKnownVersionKey, version);
            settings->saveIfNeeded();
        }
    }

    {
        const juce::ScopedLock sl (resultLock);
        latestVersion = version;
        // For example "1.10" against "1.9" compares 10 with 9 and gives 1, so an update is
        // reported.
        updateAvailable = compareVersions (version, currentVersion) > 0;
    }

    // Moves delivery to the message thread; triggers made before it runs are merged into one
    // callback.
    triggerAsyncUpdate();
    return true;
}

void UpdateChecker::handleAsyncUpdate()
{
    juce::String version;
    bool available = false;

    {
        const juce::ScopedLock sl (resultLock);
        version = latestVersion;
        available = updateAvailable;
    }

    ResultCallback callback;

    {
        const juce::ScopedLock sl (callbackLock);
        // The callback is called from a copy outside the lock, so it may replace or clear itself
        // through setUpdateCallback while it runs.
        callback = onResult;
    }

    if (callback)
        callback (version, available);
}

void UpdateChecker::setUpdateCallback (ResultCallback callback)
{
    const juce::ScopedLock sl (callbackLock);
    onResult = std::move (callback); // the replaced function dies here, under the lock
}

juce::String UpdateChecker::getLatestKnownVersion()
{
    ScopedSettings settings;
    return settings ? settings->getValue (latestKnownVersionKey, {}) : juce::String();
}

bool UpdateChecker::hasCachedUpdate() const
{
    const auto known = getLatestKnownVersion();
    // An empty stored value, meaning no check has succeeded, is reported as no update.
    return known.isNotEmpty() && compareVersions (known, currentVersion) > 0;
}

int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = juce::StringArray::fromTokens (a, ".", "");
    const auto partsB = juce::StringArray::fromTokens (b, ".", "");
    // The shorter list is padded with zeros: "1.2" equals "1.2.0", and "1.2" against "1.2.1"
    // compares 0 with 1 and gives -1.
    const auto count = juce::jmax (partsA.size(), partsB.size());

    for (int i = 0; i < count; ++i)
    {
        const auto x = i < partsA.size() ? leadingInteger (partsA[i]) : 0;
        const auto y = i < partsB.size() ? leadingInteger (partsB[i]) : 0;

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}
