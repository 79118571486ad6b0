/*
 * Brings the audio manager's list of effect entries in line with what the loaded plug-ins export,
 * then returns, searches or filters it. A refresh marks the entries still in use, matches exported
 * effects by name, adds the new ones and removes those left unmarked. Each query without a ready
 * list refreshes first, so an array or entry pointer obtained earlier may no longer be valid
 * afterwards.
 */
#include "Modules/Audio/Public/mixer/MixerEffectRegistry.h"

#include <cstdio>
#include <cstring>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Player/Plugins/NativePluginList.h"

namespace
{
// A plug-in's definitions are read as far as their declared sizes allow; the name is read only
// from a record long enough to hold it.
void ReportRefusedEffectDefinition(const AudioEffectDefinition& definition)
{
    // One byte longer than the field, so a name that fills all 32 bytes still ends in a zero. For
    // a record too short to hold a name the message shows none.
    char name[33] = {};
    if (definition.structureSize >= offsetof(AudioEffectDefinition, name) + sizeof(definition.name))
        memcpy(name, definition.name, sizeof(definition.name));
    char message[512];
    snprintf(message, sizeof(message),
        "Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
        "libraries and that the importer settings are set up correctly.",
        name);
    ReportError(message);
}

bool SameEffectName(const MixerEffectEntry& entry, const char* name)
{
    // An entry whose definition was never made matches no name.
    return entry.definition != nullptr && strncmp(entry.definition->Effect().name, name, 32) == 0;
}

void RefreshMixerEffectDefinitions(dynamic_array<MixerEffectEntry*>& entries)
{
    // Built-in entries count as seen from the start, so the sweep at the end cannot remove them.
    // Plug-in entries must be found again below.
    for (MixerEffectEntry* entry : entries)
        entry->seen = entry->kitType != FMOD_DSP_TYPE_UNKNOWN;
    const size_t plugins = GetNativePluginCount();
    for (size_t plugin = 0; plugin < plugins; ++plugin)
    {
        void* listed = nullptr;
        const int32_t count = GetNativePluginAudioEffectDefinitions(plugin, &listed);
        if (count <= 0 || listed == nullptr)
            continue;
        AudioEffectDefinition* const* definitions = static_cast<AudioEffectDefinition* const*>(listed);
        for (int32_t index = 0; index < count; ++index)
        {
            const AudioEffectDefinition* definition = definitions[index];
            if (definition == nullptr)
                continue;
            // Tested before the name is read, because in a record of another size the name may not
            // be where it is expected. SetPluginDefinition checks the rest of the layout.
            if (definition->structureSize != kAudioEffectDefinitionSize)
            {
                ReportRefusedEffectDefinition(*definition);
                continue;
            }
            char name[33] = {};
            memcpy(name, definition->name, sizeof(definition->name));
            MixerEffectEntry* found = nullptr;
            for (MixerEffectEntry* entry : entries)
            {
                if (SameEffectName(*entry, name))
                {
                    found = entry;
                    break;
                }
            }
            // The name decides: the first effect of a name gets the entry, and a later one with
            // the same name, from this or another plug-in, only marks that entry as seen.
            if (found != nullptr)
            {
                found->seen = true;
                continue;
            }
            MixerEffectEntry* made = NewMixerEffectEntry();
            if (made == nullptr)
                continue;
            if (!made->SetPluginDefinition(*definition))
            {
                ReportRefusedEffectDefinition(*definition);
                DeleteMixerEffectEntry(made);
                continue;
            }
            made->seen = true;
            entries.push_back(made);
        }
    }
    // The last entry fills the gap, so the order may change, and the index stays put because the
    // moved entry still has to be tested. With A unseen, A B C becomes C B and C is looked at
    // next. Units still running keep their definition through their own reference.
    for (size_t index = 0; index < entries.size();)
    {
        if (entries[index]->seen)
        {
            ++index;
            continue;
        }
        DeleteMixerEffectEntry(entries[index]);
        entries[index] = entries.back();
        entries.pop_back();
    }
}
} // namespace

MixerEffectEntry** GetMixerEffectDefinitions(int32_t& count)
{
    count = 0;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    dynamic_array<MixerEffectEntry*>& entries = manager->GetEffectDefinitions();
    RefreshMixerEffectDefinitions(entries);
    count = static_cast<int32_t>(entries.size());
    return entries.data();
}

MixerEffectEntry* FindMixerEffectDefinition(const char* name, MixerEffectEntry** list, int32_t count)
{
    // Without a list, the count passed in is replaced by the refreshed one. A list that is given
    // is searched as it stands, without a refresh.
    if (list == nullptr)
        list = GetMixerEffectDefinitions(count);
    for (int32_t index = 0; list != nullptr && index < count; ++index)
    {
        if (SameEffectName(*list[index], name))
            return list[index];
    }
    return nullptr;
}

// Entries already in the collection stay, and a mask of 0 adds nothing. Without an audio manager
// the count is 0, so the null list is never read.
void CollectMixerEffectDefinitions(uint64_t mask, dynamic_array<MixerEffectEntry*>& collected)
{
    int32_t count = 0;
    MixerEffectEntry** list = GetMixerEffectDefinitions(count);
    for (int32_t index = 0; index < count; ++index)
    {
        if (list[index]->definition != nullptr && (list[index]->definition->Effect().flags & mask) != 0)
            collected.push_back(list[index]);
    }
}
