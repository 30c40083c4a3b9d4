#pragma once

#include "views/StereoSampleFifo.h"

#include <vector>

namespace tessaron::test
{
    /** The newest n samples of one channel of a queue's history, oldest first. */
    inline std::vector<float> newestHistory (const StereoSampleFifo& fifo, int n, bool left = true)
    {
        const auto& history = left ? fifo.getHistoryLeft() : fifo.getHistoryRight();
        const auto length = fifo.getHistoryLength();
        std::vector<float> values;
        for (int i = 0; i < n; ++i)
            values.push_back (history[(size_t) (((fifo.getHistoryWritePos() - n + i) % length + length) % length)]);
        return values;
    }
}
