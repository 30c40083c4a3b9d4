#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The file patterns offered for reference files, in the chooser's form. */
extern const char* const referenceFilePatterns;

/** True for an existing regular file (not a directory, FIFO or device) at this absolute path. */
bool isRegularFile (const juce::String& path);

/** True when the path names an existing regular file with one of the reference extensions
    (compared without regard to case). */
bool isSupportedReferenceFile (const juce::String& path);

/** Registers the reference formats: WAV and AIFF through the framework with lengths bounded
    by the data, FLAC, Ogg Vorbis, MP3 and m4a through the system's decoders, and WAV and AIFF
    files the framework refuses (or, for WAV, finds empty) through the system's decoders as well. */
void registerReferenceFormats (juce::AudioFormatManager& manager);

/** The recent reference files from the settings file, newest first, without empty entries. */
juce::StringArray loadRecentReferenceFiles();

/** Puts the path at the front of the recent files (once), keeps the eight newest and saves. */
void addRecentReferenceFile (const juce::String& path);
