/*
 * Answers interface queries and gives the one point of the one-parameter change.
 */
#include "support/barehost/OnePointChange.h"

using namespace Steinberg;

namespace tessaron::barehost
{
    tresult PLUGIN_API OnePointChange::queryInterface (const TUID requested, void** obj)
    {
        // FUnknown maps to the IParameterChanges base, which picks one of the two FUnknown bases.
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Vst::IParameterChanges)
        QUERY_INTERFACE (requested, obj, Vst::IParameterChanges::iid, Vst::IParameterChanges)
        QUERY_INTERFACE (requested, obj, Vst::IParamValueQueue::iid, Vst::IParamValueQueue)
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API OnePointChange::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& point)
    {
        // Only index 0 exists, and it is always at sample offset 0.
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        point = value;
        return kResultTrue;
    }
}
