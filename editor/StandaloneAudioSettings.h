#pragma once

/** Opens the standalone program's audio device settings; false (nothing shown) when this
    process is not the standalone program or its window does not exist. */
bool showStandaloneAudioSettings();
