#pragma once

/** Decides when the waterfall adds rows: one row per hop of samples at the chosen speed,
    none until a whole frame has arrived after the frame size changed. Pure counting. */
class WaterfallRowClock
{
public:
    static constexpr int minRowsPerSecond = 1;
    static constexpr int maxRowsPerSecond = 1000;

    /** Stores the speed limited to 1..1000 rows per second and starts a new row. */
    void setScrollSpeed (int rowsPerSecond, double sampleRate, int fftSize) noexcept;

    /** The hop for a new rate; a row already under way keeps its samples. */
    void setSampleRate (double sampleRate, int fftSize) noexcept;

    /** After a frame size change: no rows until fftSize more samples have arrived. */
    void restart (double sampleRate, int fftSize) noexcept;

    /** Counts n new samples and returns how many rows they completed. */
    int advance (int n) noexcept;

    int getRowsPerSecond() const noexcept     { return rowsPerSecond; }
    int getHopSize() const noexcept           { return hopSize; }
    int getSampleAccumulator() const noexcept { return sampleAccumulator; }
    int getStartupCountdown() const noexcept  { return startupCountdown; }

    /** Samples per row at this rate and speed, at least 1 and at most one frame. */
    static int hopFor (double sampleRate, int rowsPerSecond, int fftSize) noexcept;

private:
    int rowsPerSecond = 120;
    int hopSize = 1;
    int sampleAccumulator = 0;
    int startupCountdown = 0;
};
