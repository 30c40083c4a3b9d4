// A VST3 host of the project's own: it loads a bundle with dlopen and drives the bare
// interfaces in the order a scenario names, without a framework in between to reorder or
// check the calls. It prints what it saw as "key = value" lines, flushed one by one, so a
// crash still leaves what came before it.
//
//   buses <bundle> <input channels> <output channels>  channels per bus, e.g. "2,2,2" "2"
//   probe <bundle> <call> <index | "count">             one call with an index
//   texts <bundle> <text>...                           every parameter reads every text
//   textsfrom <bundle> <normalised> <text>...          the same, each text from that value
//   automation <bundle>                                non-finite points in process() for every parameter
//   notify <bundle> <message>                          a message to a component without a controller
//   view  <bundle> <state file>                         the editor outlives component and controller
//   resize <bundle> <step>...                           sizes and content scales asked of the view
//   state <bundle> <capacity> <bytes per call> <ok|false> the state saved into a stream that takes part
//   load <bundle> <bytes per read> <reported size> <bytes held> <ok|false>
//                                                       the state loaded from a stream that gives part
//   restore <bundle> <host bytes>:<state file>...       states restored after the host's own bytes
//                                                       ("end" for none, the stream left at its end;
//                                                       a file's path: its bytes, an earlier state)
//   cycle <bundle> <times>                              attach, resize, remove in a frame without a run loop
//   keys <bundle>                                       the editor shown until standard input ends; each
//                                                       line "state" read there reports the channel mode

#include "support/barehost/EditorFrame.h"
#include "support/barehost/HostMessage.h"
#include "support/barehost/Module.h"
#include "support/barehost/OnePointChange.h"
#include "support/barehost/Plugin.h"
#include "support/barehost/ShortReadStream.h"
#include "support/barehost/ShortWriteStream.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The framework inside the plug-in is not instrumented: its containers would look overflowed.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:detect_container_overflow=0:halt_on_error=1";
}
#endif

using namespace Steinberg;
using namespace tessaron::barehost;

namespace
{
    template <typename Value>
    void report (const std::string& key, const Value& value)
    {
        std::ostringstream line;
        line.precision (9);
        line << key << " = " << value << '\n';
        std::fputs (line.str().c_str(), stdout);
        std::fflush (stdout);
    }

    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::pair<const char*, double> nonFinite[] = {
        { "nan", std::numeric_limits<double>::quiet_NaN() }, { "+inf", infinity }, { "-inf", -infinity }
    };

    std::vector<int> channelList (const std::string& text)
    {
        std::vector<int> result;
        std::istringstream in (text);
        for (std::string item; std::getline (in, item, ',');)
            result.push_back (std::atoi (item.c_str()));
        return result;
    }

    Vst::SpeakerArrangement arrangementFor (int channels)
    {
        return channels == 1 ? Vst::SpeakerArr::kMono
             : channels == 2 ? Vst::SpeakerArr::kStereo
                             : (Vst::SpeakerArrangement) ((1ull << channels) - 1);
    }

    //==============================================================================
    // A host offers the plug-in its own arrangement; when the plug-in refuses, it plays what
    // the plug-in reports instead.
    int buses (IPluginFactory& factory, const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        HostContext host;
        Plugin plugin (factory, host);
        if (! plugin.isValid())
            return report ("error", plugin.error()), 1;

        std::vector<Vst::SpeakerArrangement> in, out;
        for (int channels : inputs)
            in.push_back (arrangementFor (channels));
        for (int channels : outputs)
            out.push_back (arrangementFor (channels));

        const auto result = plugin.processor->setBusArrangements (in.data(), (int32) in.size(), out.data(), (int32) out.size());
        report ("result", result);

        std::vector<int> playedInputs = inputs, playedOutputs = outputs;
        if (result != kResultTrue)
        {
            const auto ownArrangement = [&] (Vst::BusDirection direction)
            {
                std::vector<int> channels;
                for (int32 bus = 0; bus < plugin.component->getBusCount (Vst::kAudio, direction); ++bus)
                {
                    Vst::SpeakerArrangement arrangement = 0;
                    plugin.processor->getBusArrangement (direction, bus, arrangement);
                    channels.push_back (Vst::SpeakerArr::getChannelCount (arrangement));
                }
                return channels;
            };
            playedInputs = ownArrangement (Vst::kInput);
            playedOutputs = ownArrangement (Vst::kOutput);
        }

        std::string played;
        for (int channels : playedInputs)
            played += std::to_string (channels) + " ";
        played += "->";
        for (int channels : playedOutputs)
            played += " " + std::to_string (channels);
        report ("played", played);

        plugin.startAudio (playedInputs, playedOutputs);
        float peak = 0.0f;
        for (int block = 0; block < 16; ++block)
            peak = plugin.processBlock (0.5f);
        plugin.stopAudio();
        report ("peak", peak);
        return 0;
    }

    //==============================================================================
    int probe (IPluginFactory& factory, const std::string& call, const std::string& indexText)
    {
        const auto indexFrom = [&] (int32 count) { return indexText == "count" ? count : (int32) std::atoi (indexText.c_str()); };

        if (call == "getClassInfo")
        {
            PClassInfo info;
            report ("result", factory.getClassInfo (indexFrom (factory.countClasses()), &info));
            return 0;
        }

        if (call == "getClassInfo2" || call == "getClassInfoUnicode")
        {
            IPluginFactory3* factory3 = nullptr;
            if (factory.queryInterface (IPluginFactory3::iid, (void**) &factory3) != kResultOk || factory3 == nullptr)
                return report ("error", "no IPluginFactory3"), 1;

            const auto index = indexFrom (factory3->countClasses());
            if (call == "getClassInfo2")
            {
                PClassInfo2 info;
                report ("result", factory3->getClassInfo2 (index, &info));
            }
            else
            {
                PClassInfoW info;
                report ("result", factory3->getClassInfoUnicode (index, &info));
            }
            factory3->release();
            return 0;
        }

        if (call == "getParameterInfo")
        {
            HostContext host;
            Plugin plugin (factory, host);
            if (! plugin.isValid())
                return report ("error", plugin.error()), 1;

            Vst::ParameterInfo info {};
            report ("result", plugin.controller->getParameterInfo (indexFrom (plugin.controller->getParameterCount()), info));
            return 0;
        }

        return report ("error", "unknown call " + call), 1;
    }

    //==============================================================================
    // A generic editor's way with typed text: what the controller reads is applied, whatever
    // the call answered; with a start, the value is set to it before each text. Then a NaN
    // from the host, and every value that is no number with the controller's answer.
    int texts (IPluginFactory& factory, const std::vector<std::string>& textsToTry, std::optional<double> start = {})
    {
        HostContext host;
        Plugin plugin (factory, host);
        if (! plugin.isValid())
            return report ("error", plugin.error()), 1;

        auto& controller = *plugin.controller;
        for (int32 index = 0; index < controller.getParameterCount(); ++index)
        {
            Vst::ParameterInfo info {};
            if (controller.getParameterInfo (index, info) != kResultOk)
                continue;

            const auto title = toUtf8 (info.title);
            report ("param|" + title, std::to_string (info.id) + " " + std::to_string (info.stepCount));

            for (const auto& text : textsToTry)
            {
                Vst::String128 typed;
                toString128 (text, typed);
                if (start.has_value())
                    controller.setParamNormalized (info.id, *start);
                const auto before = controller.getParamNormalized (info.id);
                auto value = before;
                const auto result = controller.getParamValueByString (info.id, typed, value);
                controller.setParamNormalized (info.id, value);
                std::ostringstream facts;
                facts.precision (9);
                facts << result << ' ' << before << ' ' << controller.getParamNormalized (info.id);
                report ("text|" + title + "|" + text, facts.str());
            }

            const auto before = controller.getParamNormalized (info.id);
            controller.setParamNormalized (info.id, std::numeric_limits<double>::quiet_NaN());
            std::ostringstream facts;
            facts.precision (9);
            facts << before << ' ' << controller.getParamNormalized (info.id);
            report ("nan|" + title, facts.str());

            for (const auto& [name, junk] : nonFinite)
            {
                std::ostringstream answer;
                answer.precision (9);
                const auto kept = controller.getParamNormalized (info.id);
                answer << controller.setParamNormalized (info.id, junk) << ' ' << kept << ' ' << controller.getParamNormalized (info.id);
                report ("set|" + title + "|" + name, answer.str());
            }
        }
        return 0;
    }

    //==============================================================================
    // A host's automation with a point that is no number, for every parameter: the host hands
    // it to process() and to the controller alike. Each parameter starts on a fresh instance,
    // at its default or moved away from it first; after each point the host reports the peak
    // that plays, the controller's value and its answer. Then the saved state is reloaded
    // into another instance, which reports the same.
    int automation (IPluginFactory& factory)
    {
        HostContext host;
        std::vector<Vst::ParameterInfo> parameters;
        {
            Plugin probe (factory, host);
            if (! probe.isValid())
                return report ("error", probe.error()), 1;

            for (int32 index = 0; index < probe.controller->getParameterCount(); ++index)
                if (Vst::ParameterInfo info {}; probe.controller->getParameterInfo (index, info) == kResultOk)
                    parameters.push_back (info);
        }

        const auto settle = [] (Plugin& plugin)
        {
            float peak = 0.0f;
            for (int block = 0; block < 8; ++block)
                peak = plugin.processBlock (0.5f);
            return peak;
        };

        for (const auto& info : parameters)
        {
            const auto title = toUtf8 (info.title);
            const auto moved = info.stepCount > 0 ? (info.defaultNormalizedValue < 0.5 ? 1.0 : 0.0) : 0.5;

            for (const auto& [round, value] : { std::pair { std::string ("default"), info.defaultNormalizedValue },
                                                std::pair { std::string ("moved"), moved } })
            {
                const auto key = title + "|" + round;
                Plugin plugin (factory, host);
                plugin.startAudio ({ 2, 2 }, { 2 });
                if (round == "moved")
                {
                    OnePointChange change (info.id, value);
                    plugin.processBlock (0.5f, &change);
                    plugin.controller->setParamNormalized (info.id, value);
                }

                std::ostringstream facts;
                facts.precision (9);
                facts << settle (plugin) << ' ' << plugin.controller->getParamNormalized (info.id);
                report ("auto|" + key + "|before", facts.str());

                for (const auto& [name, junk] : nonFinite)
                {
                    OnePointChange change (info.id, junk);
                    plugin.processBlock (0.5f, &change);
                    const auto answer = plugin.controller->setParamNormalized (info.id, junk);

                    std::ostringstream after;
                    after.precision (9);
                    after << settle (plugin) << ' ' << plugin.controller->getParamNormalized (info.id) << ' ' << answer;
                    report ("auto|" + key + "|" + name, after.str());
                }

                const auto saved = plugin.getState();
                plugin.stopAudio();

                Plugin reloaded (factory, host);
                reloaded.setState (saved);
                reloaded.startAudio ({ 2, 2 }, { 2 });
                std::ostringstream again;
                again.precision (9);
                again << settle (reloaded) << ' ' << reloaded.controller->getParamNormalized (info.id);
                report ("auto|" + key + "|reload", again.str());
            }
        }
        return 0;
    }

    //==============================================================================
    // A message to a component that no controller is connected to, as a host may send one:
    //   none       no attribute list
    //   junk       the controller link's attribute holding 0x1000
    //   zero       the same holding 0
    //   unrelated  another attribute holding 0x1000
    //   released   the address a controller of this module sent, after that controller was released
    //   live       a host that carries the controller's own message to the component
    // Then audio runs and the host tears down.
    int notify (IPluginFactory& factory, const std::string& kind)
    {
        HostContext host;
        constexpr const char* linkName = "JuceVST3EditController";

        if (kind == "live")
        {
            Plugin plugin (factory, host, Plugin::Connection::throughHost);
            if (! plugin.isValid())
                return report ("error", plugin.error()), 1;

            report ("messages", plugin.controllerMessages().size());
            report ("parameters", plugin.controller->getParameterCount());
            plugin.startAudio ({ 2, 2 }, { 2 });
            report ("peak", plugin.processBlock (0.5f));
            return 0;
        }

        int64 released = 0;
        if (kind == "released")
        {
            Plugin earlier (factory, host, Plugin::Connection::throughHost);
            if (earlier.controllerMessages().empty())
                return report ("error", "the controller sent no message"), 1;
            released = earlier.controllerMessages().front();
        }

        Plugin plugin (factory, host, Plugin::Connection::none);
        if (! plugin.isValid())
            return report ("error", plugin.error()), 1;

        auto* message = new HostMessage (kind == "none" ? HostMessage::Attributes::none : HostMessage::Attributes::kept);
        message->setMessageID (linkName);
        if (kind == "junk")
            message->setInt (linkName, 0x1000);
        else if (kind == "zero")
            message->setInt (linkName, 0);
        else if (kind == "unrelated")
            message->setInt ("unrelated", 0x1000);
        else if (kind == "released")
            message->setInt (linkName, released);

        Vst::IConnectionPoint* point = nullptr;
        if (plugin.component->queryInterface (Vst::IConnectionPoint::iid, (void**) &point) != kResultOk || point == nullptr)
            return report ("error", "the component is no connection point"), 1;

        report ("result", point->notify (message));
        message->release();
        point->release();

        report ("parameters", plugin.controller->getParameterCount());
        plugin.startAudio ({ 2, 2 }, { 2 });
        report ("peak", plugin.processBlock (0.5f));
        return 0;
    }

    //==============================================================================
    /** Calls `use` with the info of each parameter the controller describes, in its order. */
    template <typename Use>
    void forEachParameter (Plugin& plugin, Use&& use)
    {
        for (int32 index = 0; index < plugin.controller->getParameterCount(); ++index)
            if (Vst::ParameterInfo info {}; plugin.controller->getParameterInfo (index, info) == kResultOk)
                use (info);
    }

    // Every continuous parameter moved off its default, so a state read back shows it was read.
    void moveContinuousParameters (Plugin& plugin)
    {
        plugin.startAudio ({ 2, 2 }, { 2 });
        forEachParameter (plugin, [&] (const Vst::ParameterInfo& info)
        {
            if (info.stepCount != 0)
                return;

            OnePointChange change (info.id, 0.3);
            plugin.processBlock (0.5f, &change);
        });
        plugin.stopAudio();
    }

    std::vector<Vst::ParamValue> parameterValues (Plugin& plugin)
    {
        std::vector<Vst::ParamValue> values;
        forEachParameter (plugin, [&] (const Vst::ParameterInfo& info) { values.push_back (plugin.controller->getParamNormalized (info.id)); });
        return values;
    }

    std::vector<Vst::ParamValue> defaultValues (Plugin& plugin)
    {
        std::vector<Vst::ParamValue> values;
        forEachParameter (plugin, [&] (const Vst::ParameterInfo& info) { values.push_back (info.defaultNormalizedValue); });
        return values;
    }

    /** The parameters whose values differ. */
    std::vector<std::string> differingTitles (Plugin& plugin, const std::vector<Vst::ParamValue>& values, const std::vector<Vst::ParamValue>& others)
    {
        std::vector<std::string> differing;
        size_t position = 0;
        forEachParameter (plugin, [&] (const Vst::ParameterInfo& info)
        {
            if (position >= values.size() || position >= others.size() || std::abs (values[position] - others[position]) > 1e-6)
                differing.push_back (toUtf8 (info.title));

            ++position;
        });
        return differing;
    }

    /** The titles of the parameters whose values differ, "none" when all agree. */
    std::string differingParameters (Plugin& plugin, const std::vector<Vst::ParamValue>& values, const std::vector<Vst::ParamValue>& others)
    {
        std::string differing;
        for (const auto& title : differingTitles (plugin, values, others))
            differing += title + ";";
        return differing.empty() ? "none" : differing;
    }

    //==============================================================================
    // The component's state saved into a host's stream that takes only part of what it is
    // given: at most <capacity> bytes in all ("state": exactly the state's size, "any": no
    // limit), at most <bytes per call> a write ("any": all), answering kResultOk or
    // kResultFalse to a write it takes nothing of. Every continuous parameter is moved first,
    // so a state read back shows it was read. The host reports the component's answer, the
    // state as a stream that takes everything holds it and what the short stream kept; for a
    // whole state, the parameters whose values an instance loaded from it does not share.
    int saveState (IPluginFactory& factory, const std::string& capacityText, const std::string& perCallText, const std::string& whenFull)
    {
        HostContext host;
        Plugin plugin (factory, host);
        if (! plugin.isValid())
            return report ("error", plugin.error()), 1;

        moveContinuousParameters (plugin);

        MemoryStream whole ({});
        report ("whole|result", plugin.component->getState (&whole));
        const auto& expected = whole.content();
        report ("whole|size", expected.size());

        const auto limit = [&] (const std::string& text, int32 exact)
        {
            return text == "any" ? ShortWriteStream::unlimited : text == "state" ? exact : (int32) std::atoi (text.c_str());
        };
        ShortWriteStream stream (limit (capacityText, (int32) expected.size()), limit (perCallText, ShortWriteStream::unlimited),
                                 whenFull == "ok" ? kResultOk : kResultFalse);
        report ("result", plugin.component->getState (&stream));

        const auto& kept = stream.content();
        report ("kept", kept.size());
        report ("calls", stream.writeCalls());
        report ("prefix", kept.size() <= expected.size() && std::equal (kept.begin(), kept.end(), expected.begin()) ? 1 : 0);
        report ("same", kept == expected ? 1 : 0);

        // A host hands the controller the component's state: both controllers then show
        // what their components hold.
        if (kept == expected)
        {
            Plugin reloaded (factory, host);
            MemoryStream componentState (kept), controllerState (kept), ownState (expected);
            report ("reloaded|result", reloaded.component->setState (&componentState));
            reloaded.controller->setComponentState (&controllerState);
            plugin.controller->setComponentState (&ownState);

            const auto own = parameterValues (plugin);
            report ("reloaded|moved", differingTitles (plugin, own, defaultValues (plugin)).size());
            report ("reloaded|differing", differingParameters (plugin, parameterValues (reloaded), own));
        }
        return 0;
    }

    //==============================================================================
    // The component's state loaded back into a fresh instance from a host's stream that gives
    // fewer bytes than it is asked for: at most <bytes per read> a read ("any": all), with
    // <reported size> ("none": it reports none; "state", "state+N": the state's size, or more)
    // and ending after <bytes held> ("state", "state-N", "half"), answering kResultOk or
    // kResultFalse to a read that reaches its end. The state is saved by an instance whose
    // continuous parameters were moved. The host reports setState's answer and, through the
    // controller, the parameters the fresh instance does not share with the saving one and
    // those it no longer has as it had them before the load.
    int loadState (IPluginFactory& factory, const std::string& perReadText, const std::string& sizeText,
                   const std::string& heldText, const std::string& answerAtEnd)
    {
        HostContext host;
        Plugin saver (factory, host);
        if (! saver.isValid())
            return report ("error", saver.error()), 1;

        moveContinuousParameters (saver);
        MemoryStream whole ({});
        report ("whole|result", saver.component->getState (&whole));
        const auto& state = whole.content();
        const auto size = (int64) state.size();
        report ("whole|size", size);

        const auto bytesOf = [size] (const std::string& text) -> int64
        {
            if (text == "half")
                return size / 2;
            if (text.rfind ("state", 0) == 0)
                return size + std::atoll (text.c_str() + 5);
            return std::atoll (text.c_str());
        };

        Plugin loaded (factory, host);
        if (! loaded.isValid())
            return report ("error", loaded.error()), 1;

        // The controller shows what its component holds once it is handed the component's state.
        const auto showState = [] (Plugin& plugin, const std::vector<char>& bytes)
        {
            MemoryStream controllerState (bytes);
            plugin.controller->setComponentState (&controllerState);
            return parameterValues (plugin);
        };
        const auto before = showState (loaded, state);
        const auto saved = showState (saver, state);
        report ("moved", differingParameters (saver, before, saved));

        ShortReadStream stream (state,
                                perReadText == "any" ? ShortReadStream::unlimited : (int32) std::atoi (perReadText.c_str()),
                                bytesOf (heldText),
                                sizeText == "none" ? std::nullopt : std::optional<int64> (bytesOf (sizeText)),
                                answerAtEnd == "false" ? kResultFalse : kResultOk);
        report ("result", loaded.component->setState (&stream));
        report ("reads", stream.readCalls());
        report ("given", stream.given());

        const auto after = showState (loaded, state);
        report ("differing", differingParameters (loaded, after, saved));
        report ("changed", differingParameters (loaded, after, before));
        return 0;
    }

    //==============================================================================
    // Each state file is restored into a fresh instance whose continuous parameters were
    // moved, from a stream that holds <host bytes> of the host's own data (or a file's bytes)
    // in front of the state and stands after them: from streams that report their size or
    // not, and that tell their position or answer kNotImplemented. For each, the host reports
    // setState's answer and the gain before and after, as the controller shows it once handed
    // what the component then holds.
    int restore (IPluginFactory& factory, const std::vector<std::string>& cases)
    {
        HostContext host;

        const auto gainOf = [] (Plugin& plugin)
        {
            MemoryStream held ({});
            plugin.component->getState (&held);
            MemoryStream controllerState (held.content());
            plugin.controller->setComponentState (&controllerState);

            Vst::ParamValue gain = -1.0;
            forEachParameter (plugin, [&] (const Vst::ParameterInfo& info)
            {
                if (toUtf8 (info.title) == "Gain")
                    gain = plugin.controller->getParamNormalized (info.id);
            });
            return gain;
        };

        for (size_t index = 0; index < cases.size(); ++index)
        {
            const auto& item = cases[index];
            const auto colon = item.find (':');
            if (colon == std::string::npos)
                return report ("error", "no host bytes in " + item), 1;

            // "end": no bytes of the host's, and the stream stands past the state, as after writing it.
            const auto front = item.substr (0, colon);
            const auto atEnd = front == "end";
            const auto counted = front.find_first_not_of ("0123456789") == std::string::npos;
            const auto fileBytes = [] (const std::string& path)
            {
                std::ifstream in (path, std::ios::binary);
                return std::vector<char> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            };
            const auto state = fileBytes (item.substr (colon + 1));
            if (state.empty())
                return report ("error", "no state in " + item), 1;

            // The host's own bytes: a header of its project format, nothing like a state.
            const auto hostBytes = counted ? (size_t) std::atoll (front.c_str()) : size_t (0);
            std::vector<char> content (hostBytes);
            for (size_t i = 0; i < hostBytes; ++i)
                content[i] = (char) ("HOSTDATA"[i % 8] + (char) (i / 8));
            if (! counted && ! atEnd)
                content = fileBytes (front);
            const auto stateStart = (int64) content.size();
            content.insert (content.end(), state.begin(), state.end());

            for (const auto& [sized, tells] : { std::pair { true, true }, std::pair { false, true },
                                                std::pair { true, false }, std::pair { false, false } })
            {
                const auto key = "case " + std::to_string (index + 1) + (sized ? "|sized" : "|unsized") + (tells ? "" : "-untold");
                Plugin plugin (factory, host);
                if (! plugin.isValid())
                    return report ("error", plugin.error()), 1;

                moveContinuousParameters (plugin);
                report (key + "|before", gainOf (plugin));

                ShortReadStream stream (content, ShortReadStream::unlimited, (int64) content.size(),
                                        sized ? std::optional<int64> ((int64) content.size()) : std::nullopt, kResultOk, tells);
                stream.seek (atEnd ? (int64) content.size() : stateStart, IBStream::kIBSeekSet, nullptr);
                report (key + "|result", plugin.component->setState (&stream));
                report (key + "|after", gainOf (plugin));
            }
        }
        return 0;
    }

    //==============================================================================
    std::string sizeText (const ViewRect& size)
    {
        return std::to_string (size.getWidth()) + "x" + std::to_string (size.getHeight());
    }

    /** Removes and releases the view, and serves its run loop a little longer. */
    int closeView (EditorFrame& frame, IPlugView& editor)
    {
        report ("removed", editor.removed());
        editor.setFrame (nullptr);
        editor.release();
        frame.runFor (300);
        report ("done", 1);
        return 0;
    }

    //==============================================================================
    // Audio runs and the editor is shown; then the host ends processing, terminates and
    // releases the controller and the component while the view is still attached, serves
    // the view's run loop a while longer and only then removes and releases the view.
    int view (IPluginFactory& factory, const std::string& stateFile)
    {
        EditorFrame frame;
        if (! frame.hasDisplay())
            return report ("error", "no X display"), 1;

        std::ifstream in (stateFile, std::ios::binary);
        const std::vector<char> state ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (state.empty())
            return report ("error", "no state in " + stateFile), 1;

        HostContext host;
        auto plugin = std::make_unique<Plugin> (factory, host);
        if (! plugin->isValid())
            return report ("error", plugin->error()), 1;

        plugin->setState (state);
        plugin->startAudio ({ 2, 2 }, { 2 });

        auto* editor = plugin->controller->createView (Vst::ViewType::kEditor);
        if (editor == nullptr)
            return report ("error", "the controller made no view"), 1;

        report ("attached", frame.attach (*editor));
        ViewRect size;
        editor->getSize (&size);
        report ("size", sizeText (size));

        float peak = 0.0f;
        frame.runFor (4000, [&] { peak = plugin->processBlock (0.5f); });
        report ("peak", peak);

        plugin->terminateAndRelease();
        plugin.reset();
        report ("released", "component and controller");

        frame.runFor (2000);

        return closeView (frame, *editor);
    }

    //==============================================================================
    // The editor is shown in the host's window; then each step asks the view for a size from
    // the origin ("size:<width>x<height>", either may be negative) or a content scale factor
    // ("scale:<factor>", read by strtod: "nan", "inf", "-inf", "1e6"). After each, the host
    // reports the view's answer, what getSize says and the size of the view's own X window,
    // once that window has the size getSize says or a generous while has passed, and lets the
    // view repaint at that size.
    int resize (IPluginFactory& factory, const std::vector<std::string>& steps)
    {
        EditorFrame frame;
        if (! frame.hasDisplay())
            return report ("error", "no X display"), 1;

        HostContext host;
        Plugin plugin (factory, host);
        if (! plugin.isValid())
            return report ("error", plugin.error()), 1;

        auto* editor = plugin.controller->createView (Vst::ViewType::kEditor);
        if (editor == nullptr)
            return report ("error", "the controller made no view"), 1;

        IPlugViewContentScaleSupport* scaling = nullptr;
        if (editor->queryInterface (IPlugViewContentScaleSupport::iid, (void**) &scaling) != kResultOk || scaling == nullptr)
            return report ("error", "the view takes no content scale"), 1;

        report ("attached", frame.attach (*editor));

        const auto reportSize = [&] (const std::string& key)
        {
            ViewRect size;
            editor->getSize (&size);

            int width = -1, height = -1;
            frame.runUntil (20000, [&]
            {
                return frame.viewWindowSize (width, height) && width == size.getWidth() && height == size.getHeight();
            });
            frame.runFor (500);

            report (key + "|size", sizeText (size));
            report (key + "|window", sizeText (ViewRect (0, 0, width, height)));
        };

        reportSize ("start");

        for (size_t index = 0; index < steps.size(); ++index)
        {
            const auto& step = steps[index];
            const auto key = "step " + std::to_string (index + 1) + " " + step;
            const auto separator = step.find (':');
            const auto kind = step.substr (0, separator), value = separator != std::string::npos ? step.substr (separator + 1) : std::string();

            if (kind == "size")
            {
                const auto times = value.find ('x');
                ViewRect asked (0, 0, std::atoi (value.substr (0, times).c_str()), std::atoi (value.substr (times + 1).c_str()));
                report (key + "|result", editor->onSize (&asked));
            }
            else if (kind == "scale")
            {
                report (key + "|result", scaling->setContentScaleFactor ((IPlugViewContentScaleSupport::ScaleFactor) std::strtod (value.c_str(), nullptr)));
            }
            else
            {
                return report ("error", "unknown step " + step), 1;
            }

            reportSize (key);
        }

        scaling->release();
        return closeView (frame, *editor);
    }

    //==============================================================================
    // A host whose frame offers no run loop, so the plug-in runs a message thread of its own:
    // on the host's thread it attaches the view, asks it for one size after another while the
    // editor paints the audio that plays on the plug-in's thread, and removes it again, so
    // many times over.
    int cycle (IPluginFactory& factory, int times)
    {
        EditorFrame frame (EditorFrame::RunLoop::none);
        if (! frame.hasDisplay())
            return report ("error", "no X display"), 1;

        HostContext host;
        Plugin plugin (factory, host);
        if (! plugin.isValid())
            return report ("error", plugin.error()), 1;

        auto* editor = plugin.controller->createView (Vst::ViewType::kEditor);
        if (editor == nullptr)
            return report ("error", "the controller made no view"), 1;

        const ViewRect sizes[] = { { 0, 0, 1400, 800 }, { 0, 0, 1100, 600 }, { 0, 0, 1700, 950 }, { 0, 0, 1250, 700 } };
        int attached = 0, resized = 0, removed = 0;
        plugin.startAudio ({ 2, 2 }, { 2 });
        const auto play = [&] { plugin.processBlock (0.5f); };

        for (int round = 0; round < times; ++round)
        {
            attached += frame.attach (*editor) == kResultOk ? 1 : 0;

            // The editor's window is up and painting before the first size.
            int width = 0, height = 0;
            frame.runUntil (20000, [&] { return frame.viewWindowSize (width, height); });
            frame.runFor (50, play);

            for (int step = 0; step < 12; ++step)
            {
                auto size = sizes[step % 4];
                resized += editor->onSize (&size) == kResultTrue ? 1 : 0;
                frame.runFor (10, play);
            }

            removed += editor->removed() == kResultOk ? 1 : 0;
            editor->setFrame (nullptr);
            report ("round", round + 1);
        }

        editor->release();
        plugin.stopAudio();
        report ("attached", attached);
        report ("resized", resized);
        report ("removed", removed);
        report ("done", 1);
        return 0;
    }

    //==============================================================================
    // The editor in the host's window, with audio running, for a test that drives it from
    // the X server; the test asks through standard input for what the host can see.
    int keys (IPluginFactory& factory)
    {
        EditorFrame frame;
        if (! frame.hasDisplay())
            return report ("error", "no X display"), 1;

        HostContext host;
        Plugin plugin (factory, host);
        if (! plugin.isValid())
            return report ("error", plugin.error()), 1;

        plugin.startAudio ({ 2, 2 }, { 2 });
        auto* editor = plugin.controller->createView (Vst::ViewType::kEditor);
        if (editor == nullptr)
            return report ("error", "the controller made no view"), 1;

        report ("attached", frame.attach (*editor));

        ::fcntl (0, F_SETFL, ::fcntl (0, F_GETFL) | O_NONBLOCK);
        std::string pending;
        int asked = 0;
        frame.runUntil (std::numeric_limits<int>::max(), [&]
        {
            plugin.processBlock (0.5f);
            char bytes[256];
            const auto count = ::read (0, bytes, sizeof (bytes));
            if (count == 0)
                return true;
            if (count > 0)
                pending.append (bytes, (size_t) count);

            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                if (pending.substr (0, end) == "state")
                {
                    const auto state = plugin.getState();
                    const std::string text (state.begin(), state.end());
                    const std::string attribute ("channelMode=\"");
                    const auto at = text.find (attribute);
                    report ("channelMode " + std::to_string (++asked), at == std::string::npos ? -1 : std::atoi (text.c_str() + at + attribute.size()));
                }
                pending.erase (0, end + 1);
            }
            return false;
        });

        plugin.stopAudio();
        return closeView (frame, *editor);
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fputs ("usage: tessaron_bare_vst3_host buses|probe|texts|textsfrom|automation|notify|view|resize|state|load|restore|cycle|keys <bundle> ...\n", stderr);
        return 2;
    }

    prepareXlib();

    const std::string scenario = argv[1];
    int result = 2;
    {
        Module module (argv[2]);
        if (module.factory() == nullptr)
            return report ("error", module.error()), 1;

        auto& factory = *module.factory();
        if (scenario == "buses" && argc == 5)
            result = buses (factory, channelList (argv[3]), channelList (argv[4]));
        else if (scenario == "probe" && argc == 5)
            result = probe (factory, argv[3], argv[4]);
        else if (scenario == "texts")
            result = texts (factory, std::vector<std::string> (argv + 3, argv + argc));
        else if (scenario == "textsfrom" && argc >= 4)
            result = texts (factory, std::vector<std::string> (argv + 4, argv + argc), std::strtod (argv[3], nullptr));
        else if (scenario == "automation")
            result = automation (factory);
        else if (scenario == "notify" && argc == 4)
            result = notify (factory, argv[3]);
        else if (scenario == "view" && argc == 4)
            result = view (factory, argv[3]);
        else if (scenario == "resize")
            result = resize (factory, std::vector<std::string> (argv + 3, argv + argc));
        else if (scenario == "state" && argc == 6)
            result = saveState (factory, argv[3], argv[4], argv[5]);
        else if (scenario == "load" && argc == 7)
            result = loadState (factory, argv[3], argv[4], argv[5], argv[6]);
        else if (scenario == "restore" && argc >= 4)
            result = restore (factory, std::vector<std::string> (argv + 3, argv + argc));
        else if (scenario == "keys" && argc == 3)
            result = keys (factory);
        else if (scenario == "cycle" && argc == 4)
            result = cycle (factory, std::atoi (argv[3]));
        else
            report ("error", "unknown scenario or arguments");
    }
    report ("exit", result);
    return result;
}
