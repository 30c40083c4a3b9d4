/*
 * String ids under which the automatable parameters are registered, looked up by listeners and
 * stored by hosts and presets: six engine controls, then seven test-signal controls.
 */
#pragma once

/** The ids of the thirteen automatable parameters. Hosts and preset files store these
    strings, so they never change. */
namespace ParameterIds
{
    inline constexpr const char* gain = "gain";
    inline constexpr const char* dryWet = "dryWet";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* outputPrimaryEnable = "outputPrimaryEnable";
    inline constexpr const char* outputSecondaryEnable = "outputSecondaryEnable";
    inline constexpr const char* transientLength = "transientLength";

    /* ParameterListener forwards none of these seven to the engine; its list holds only the six
       above. */
    inline constexpr const char* testSignalEnable = "testSignalEnable";
    inline constexpr const char* testSignalType = "testSignalType";
    inline constexpr const char* testSignalFreq = "testSignalFreq";
    inline constexpr const char* testSignalLevelDb = "testSignalLevelDb";
    inline constexpr const char* testSignalStereoMode = "testSignalStereoMode";
    inline constexpr const char* testSignalSweepRate = "testSignalSweepRate";
    inline constexpr const char* testSignalDcOffset = "testSignalDcOffset";
}
