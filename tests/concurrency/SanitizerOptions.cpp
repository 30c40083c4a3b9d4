// Built into the sanitizer test programs, so the options hold however they are started.

#include <juce_core/juce_core.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:detect_container_overflow=0:halt_on_error=1";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}

// The framework's threading code is not instrumented, so the hand-over it makes when a
// thread waiting in its event leaves is invisible; what follows looks like a race. The
// entries its per-thread record holds for other threads are freed at exit after those
// threads were joined the same unseen way.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:juce::WaitableEvent::wait\n"
           "race:juce::CurrentThreadHolder::~CurrentThreadHolder\n";
}

// That record itself is made by whichever thread asks first and freed at exit by the main
// thread; asked for here, before any test starts a thread, it is made there too.
[[maybe_unused]] static const bool threadRecordMadeOnTheMainThread = (juce::Thread::getCurrentThread(), true);
#endif
