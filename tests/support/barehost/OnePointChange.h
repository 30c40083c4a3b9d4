/*
 * Presents one parameter with one point as both the change list and its only queue, so
 * getParameterData(0) hands back the object itself. The id and the value are fixed at
 * construction, and the adding methods refuse by returning null or kResultFalse. The reference
 * count starts at 1 and release never deletes, so the object must outlive the process() call it is
 * passed to.
 */
#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>

namespace tessaron::barehost
{
    /** The parameter changes of one block as the host hands them to process(): one
        parameter with one point at the start of the block. */
    class OnePointChange final : public Steinberg::Vst::IParameterChanges,
                                 public Steinberg::Vst::IParamValueQueue
    {
    public:
        OnePointChange (Steinberg::Vst::ParamID parameter, Steinberg::Vst::ParamValue normalised)
            : id (parameter), value (normalised) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
        /* Any index other than 0 gives null. */
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override { return index == 0 ? this : nullptr; }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override { return nullptr; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& point) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override { return Steinberg::kResultFalse; }

    private:
        const Steinberg::Vst::ParamID id;
        const Steinberg::Vst::ParamValue value;
        /* Counts only; reaching zero frees nothing. */
        std::atomic<Steinberg::uint32> references { 1 };
    };
}
