/*
 * Manages presets as XML files directly inside one folder. Loading checks and merges a file's
 * Parameters and Display children, replaces the parameter state and hands the display state to the
 * owner's callbacks; saving writes both. The modified flag, set by the parameter listener, and a
 * comparison of the display state with a baseline decide isModified. Loads, saves, deletions of
 * the current preset and name changes bump generation, so older checkpoints cannot restore the
 * mark.
 */
#include "core/PresetManager.h"

#include "core/DisplayStateKeys.h"
#include "core/ExternalXml.h"
#include "core/StoredParameters.h"
#include "core/UserFolders.h"

#include <unistd.h>

namespace
{
    // The display keys a preset may omit; a load drops any the file lacks from the merged state
    // instead of resetting them to defaults.
    const juce::Identifier analysisKeys[] { DisplayStateKeys::fftOrder, DisplayStateKeys::overlapFactor,
                                            DisplayStateKeys::curveDecay, DisplayStateKeys::slope,
                                            DisplayStateKeys::smoothing };

    // The file name's limit in the preset folder, less ".xml" and what the writer's temporary
    // file adds ("_temp", eight hex digits and, rarely, a number).
    long longestPresetName()
    {
        // pathconf needs an existing path, so this walks up to the nearest folder that exists,
        // stopping at the root.
        auto folder = UserFolders::presetFolder();
        while (! folder.isDirectory() && folder != folder.getParentDirectory())
            folder = folder.getParentDirectory();

        const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
        // With no limit reported, 255 is assumed: 255 less 24 leaves 231 bytes for the name.
        return (limit > 0 ? limit : 255) - 24;
    }

    // Returns the first child whose tag matches in any case, or null.
    const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;
        return nullptr;
    }
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterState)
    : parameters (parameterState),
      presetFolder (UserFolders::presetFolder()),
      baselineDisplayState (createDefaultDisplayState())
{
    // Created now so listing and saving find the folder.
    presetFolder.createDirectory();

    const auto& all = parameters.processor.getParameters();
    numParameters = all.size();
    // One slot per parameter, seeded with the current values before listening starts, so an early
    // write of an unchanged value does not set the mark.
    lastValues = std::make_unique<std::atomic<float>[]> ((size_t) numParameters);
    for (int i = 0; i < numParameters; ++i)
        lastValues[(size_t) i].store (all[i]->getValue());

    for (auto* parameter : all)
        parameter->addListener (this);
}

PresetManager::~PresetManager()
{
    for (auto* parameter : parameters.processor.getParameters())
        parameter->removeListener (this);
}

juce::ValueTree PresetManager::createDefaultDisplayState()
{
    return DisplayStateKeys::createDefaultState();
}

juce::String PresetManager::checkPresetName (const juce::String& name)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return "Enter a preset name";
    if (trimmed.containsAnyOf ("/\\"))
        return "Preset names cannot contain / or \\";
    for (auto c : trimmed)
        if (c < 0x20 || c == 0x7f)
            return "Preset names cannot contain control characters";
    if (trimmed == "." || trimmed == "..")
        return "Preset names cannot be . or ..";
    if (trimmed.startsWithChar ('~'))
        return "Preset names cannot start with ~";
    // A file of that name could never be deleted from the menu, which keeps "Init" for the defaults.
    if (trimmed.equalsIgnoreCase ("Init"))
        return "Preset names cannot be Init";
    // Counted in UTF-8 bytes, as the file name limit is: 100 three-byte characters make 300 bytes
    // and fail a 231-byte limit.
    if ((long) trimmed.getNumBytesAsUTF8() > longestPresetName())
        return "Preset name is too long";
    return {};
}

void PresetManager::parameterValueChanged (int parameterIndex, float newValue)
{
    // The framework tells listeners of every write, also one that leaves the value as it was.
    if (juce::isPositiveAndBelow (parameterIndex, numParameters)
        && lastValues[(size_t) parameterIndex].exchange (newValue, std::memory_order_relaxed) == newValue)
        return;

    modified.store (true, std::memory_order_relaxed);
}

PresetManager::Checkpoint PresetManager::makeCheckpoint() const
{
    Checkpoint checkpoint;
    for (auto* parameter : parameters.processor.getParameters())
        checkpoint.values.push_back (parameter->getValue());

    checkpoint.modified = modified.load();
    checkpoint.generation = generation;
    return checkpoint;
}

void PresetManager::restoreMark (const Checkpoint& checkpoint)
{
    // A load, save, name change or deletion of the current preset since the checkpoint leaves the
    // mark as it is.
    if (checkpoint.generation != generation)
        return;

    std::vector<float> values;
    for (auto* parameter : parameters.processor.getParameters())
        values.push_back (parameter->getValue());

    // Every normalised value must match exactly; one difference keeps the current mark.
    if (values == checkpoint.values)
        modified.store (checkpoint.modified);
}

bool PresetManager::isInsidePresetFolder (const juce::File& file) const
{
    // Only direct children count, so paths in subfolders or elsewhere are refused.
    return file.getParentDirectory() == presetFolder;
}

juce::ValueTree PresetManager::captureDisplayState() const
{
    return getDisplayState != nullptr ? getDisplayState() : createDefaultDisplayState();
}

juce::Array<PresetManager::PresetInfo> PresetManager::getPresetList() const
{
    juce::Array<PresetInfo> list;

    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, "*.xml", juce::File::findFiles))
        list.add ({ entry.getFile().getFileNameWithoutExtension(), entry.getFile().getFullPathName() });

    // Ordered by the upper-cased names, so case does not affect the order.
    std::sort (list.begin(), list.end(), [] (const PresetInfo& a, const PresetInfo& b)
               { return a.name.toUpperCase().compare (b.name.toUpperCase()) < 0; });
    return list;
}

PresetManager::LoadResult PresetManager::loadPresetFile (const PresetInfo& preset)
{
    // Only an absolute path to an existing file directly in the preset folder is read.
    if (preset.filePath.isEmpty() || ! juce::File::isAbsolutePath (preset.filePath))
        return LoadResult::notRead;

    const juce::File file (preset.filePath);
    if (! isInsidePresetFolder (file) || ! file.existsAsFile())
        return LoadResult::notRead;

    // Whatever the root is called, its children are what a preset holds.
    const auto xml = ExternalXml::readFile (file, presetFolder);
    if (xml == nullptr)
        return LoadResult::notRead;

    // Damaged values refuse the whole file, as an unreadable one: none of it is trusted.
    juce::ValueTree parameterTree;
    if (const auto* parametersXml = findChildIgnoringCase (*xml, "Parameters"))
    {
        parameterTree = juce::ValueTree::fromXml (*parametersXml);
        // A Parameters child that does not parse gives an invalid tree and counts as absent, so
        // the load becomes display-only.
        if (parameterTree.isValid() && ! StoredParameters::isUsable (parameterTree))
            return LoadResult::notRead;
    }

    const auto* displayXml = findChildIgnoringCase (*xml, "Display");
    auto stored = displayXml != nullptr ? juce::ValueTree::fromXml (*displayXml) : juce::ValueTree();
    if (stored.isValid())
        stored = DisplayStateKeys::knownOnly (stored);
    if (stored.isValid() && ! DisplayStateKeys::hasUsableValues (stored))
        return LoadResult::notRead;

    // Starts from the defaults so that keys the preset lacks take default values, except the
    // analysis keys removed below.
    auto merged = createDefaultDisplayState();
    if (stored.isValid())
    {
        for (int i = 0; i < stored.getNumProperties(); ++i)
        {
            const auto key = stored.getPropertyName (i);
            merged.setProperty (key, stored.getProperty (key), nullptr);
        }

        // Analysis settings the preset lacks stay as the user has them.
        for (const auto& key : analysisKeys)
            if (! stored.hasProperty (key))
                merged.removeProperty (key, nullptr);
    }
    DisplayStateKeys::sanitise (merged);

    if (parameterTree.isValid())
    {
        // Of the state's own type, so the framework's replace accepts it.
        parameters.replaceState (StoredParameters::completed (parameterTree, parameters, StoredParameters::Missing::currentValue));
        StoredParameters::switchTestSignalOff (parameters);

        if (onParametersLoaded != nullptr)
            onParametersLoaded();
    }

    if (applyDisplayState != nullptr)
        applyDisplayState (merged);

    // The baseline is what the editor shows after applying, so a fresh load never reads
    // as modified even when the preset lacked some keys.
    baselineDisplayState = getDisplayState != nullptr ? getDisplayState() : merged;
    // Name, cleared mark and new generation are set only after both parts were applied.
    currentPresetName = preset.name;
    modified.store (false);
    ++generation;
    return parameterTree.isValid() ? LoadResult::loaded : LoadResult::displayOnly;
}

bool PresetManager::savePreset (const juce::String& name)
{
    if (checkPresetName (name).isNotEmpty())
        return false;

    const auto trimmed = name.trim();
    // The trimmed name is used for the file and the current name; an existing preset of that name
    // is overwritten.
    const auto file = presetFolder.getChildFile (trimmed + ".xml");
    if (! isInsidePresetFolder (file))
        return false;

    auto parameterCopy = parameters.copyState();
    // Unusable values are replaced in the copy only; the live state is not touched.
    StoredParameters::replaceUnusableValues (parameterCopy, parameters);
    const auto display = captureDisplayState();

    juce::XmlElement preset ("Preset");
    if (parameterCopy.isValid())
        if (auto xml = parameterCopy.createXml())
            preset.addChildElement (xml.release());
    if (display.isValid())
        if (auto xml = display.createXml())
            preset.addChildElement (xml.release());

    presetFolder.createDirectory();
    // A failed write leaves the name, baseline and mark as they were.
    if (! preset.writeTo (file))
        return false;

    currentPresetName = trimmed;
    baselineDisplayState = display;
    modified.store (false);
    ++generation;
    return true;
}

bool PresetManager::deletePreset (const PresetInfo& preset)
{
    if (preset.filePath.isEmpty() || ! juce::File::isAbsolutePath (preset.filePath))
        return false;

    const juce::File file (preset.filePath);
    if (! isInsidePresetFolder (file) || ! file.existsAsFile())
        return false;

    if (! file.deleteFile())
        return false;

    // Deleting the current preset falls back to the Init name and recaptures the baseline;
    // parameters and the modified flag stay as they are.
    if (preset.name == currentPresetName)
    {
        currentPresetName = "Init";
        baselineDisplayState = captureDisplayState();
        ++generation;
    }
    return true;
}

void PresetManager::loadInitPreset()
{
    // Only ranged parameters have a default to restore; each write reaches parameterValueChanged
    // and may set the mark, which is why it is cleared afterwards.
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    const auto defaults = createDefaultDisplayState();
    if (applyDisplayState != nullptr)
        applyDisplayState (defaults);

    currentPresetName = "Init";
    baselineDisplayState = defaults;
    modified.store (false);
    ++generation;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    // An empty name falls back to Init.
    currentPresetName = name.isEmpty() ? juce::String ("Init") : name;
    if (getDisplayState != nullptr)
        baselineDisplayState = getDisplayState();
    modified.store (false);
    ++generation;
}

bool PresetManager::isModified() const
{
    if (modified.load (std::memory_order_relaxed))
        return true;

    // Without the callback or a baseline, only the parameter flag decides.
    if (getDisplayState == nullptr || ! baselineDisplayState.isValid())
        return false;

    const auto current = getDisplayState();
    // == is true only for the same shared tree; isEquivalentTo compares properties and children in
    // depth.
    return ! (current == baselineDisplayState || current.isEquivalentTo (baselineDisplayState));
}
