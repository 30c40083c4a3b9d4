#pragma once

#include <optional>

// Stored texts and what they read as: a number only when the whole trimmed text is one.
struct StoredNumberText
{
    const char* text;
    std::optional<double> number;
};

inline const StoredNumberText storedNumberTexts[] = {
    { "-", {} }, { ".", {} }, { "e", {} }, { "+", {} }, { "--", {} }, { "-.", {} }, { "e5", {} },
    { "1-2", {} }, { "1e", {} }, { "1e+", {} }, { ".e1", {} }, { "1.2.3", {} }, { "4 0", {} },
    { "0x10", {} }, { "abc", {} }, { "", {} }, { "nan", {} }, { "inf", {} }, { "1e999", {} },
    { "40", 40.0 }, { " 40 ", 40.0 }, { "+40", 40.0 }, { "040", 40.0 }, { "40.", 40.0 },
    { "4e1", 40.0 }, { "4E+1", 40.0 }, { ".4e2", 40.0 }, { "4000e-2", 40.0 }, { "-0", 0.0 },
};
