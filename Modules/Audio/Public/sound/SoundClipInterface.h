#pragma once
// What the sounds need of the clip that asked for them: its weak record (a sound refers to its
// clip through it and reads "no clip" once the clip is gone), the stored values that shape the kit
// sound, the names for messages, and the notice that a channel of its stream ended. Audio clips
// implement it; tests implement it with plain values. Main thread.
#include <cstdint>

#include "Modules/Audio/Public/sound/SoundList.h"
#include "Runtime/Core/Files/StreamedResource.h"

class AudioClip;
class SoundHandle;
class WeakTargetRecord;

class SoundClipInterface
{
public:
    /// The clip's own record, whose target is this interface.
    virtual WeakTargetRecord* GetSoundClipRecord() = 0;
    /// The stored compression format (7: the first 2112 samples are skipped when looping).
    virtual int32_t GetSoundCompressionFormat() const = 0;
    virtual float GetSoundFrequency() const = 0;
    /// Seconds.
    virtual float GetSoundLength() const = 0;
    virtual const char* GetSoundClipName() const = 0;
    virtual int32_t GetSoundClipInstanceID() const = 0;
    virtual const StreamedResource& GetSoundResource() const = 0;
    /// A channel that played `handle` of the clip's stream ended: the clip lets go of its own
    /// handle if it is that one, so that the stream can be released.
    virtual void OnSoundStreamChannelEnded(const SoundHandle& handle) = 0;
    /// The clip asset behind the interface, for the kit's data callbacks; null for other owners.
    virtual AudioClip* GetSoundAudioClip() { return nullptr; }
    /// Whether the clip loads its sound with the asset (what leaving play mode puts back).
    virtual bool GetSoundPreloadAudioData() const { return true; }
    /// Play mode ended while the clip was on the modified list: a preloaded clip reads its stored
    /// state again, any other lets its sound go.
    virtual void RevertSoundModifications() {}
    virtual void UnloadSoundAudioData() {}

    /// The clip's place in the sound manager's list of clips changed at run time.
    SoundListNode<SoundClipInterface> m_ModifiedListNode{this};

protected:
    ~SoundClipInterface() = default;
};
