#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** A list of words as posix_spawn takes its arguments or environment: C strings in an array
    that ends with a null. */
class ExecArguments
{
public:
    explicit ExecArguments (std::vector<std::string> list) : words (std::move (list))
    {
        for (auto& word : words)
            pointers.push_back (word.data());
        pointers.push_back (nullptr);
    }

    explicit ExecArguments (const juce::StringArray& list) : ExecArguments (toStrings (list)) {}

    char* const* get() const noexcept { return pointers.data(); }
    const char* first() const noexcept { return pointers.front(); }

private:
    static std::vector<std::string> toStrings (const juce::StringArray& list)
    {
        std::vector<std::string> result;
        for (const auto& word : list)
            result.push_back (word.toStdString());
        return result;
    }

    std::vector<std::string> words;
    std::vector<char*> pointers;   // into words, which never change

    JUCE_DECLARE_NON_COPYABLE (ExecArguments)
};
