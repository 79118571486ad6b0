/*
 * Maps an output type to the object that takes the mixer's blocks, and frees that object through
 * the base class.
 */
#include "Modules/Audio/Kit/AudioOutput.h"

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/NoSoundOutput.h"
#include "Modules/Audio/Kit/SDLAudioOutput.h"
#include "Modules/Audio/Kit/WavWriterOutput.h"

AudioOutput* CreateAudioOutput(FMOD_OUTPUTTYPE type, const char* fileName)
{
    switch (type)
    {
    case FMOD_OUTPUTTYPE_NOSOUND: return AudioKitNew<NoSoundOutput>("output", false);
    case FMOD_OUTPUTTYPE_NOSOUND_NRT: return AudioKitNew<NoSoundOutput>("output", true);
    case FMOD_OUTPUTTYPE_WAVWRITER_NRT: return AudioKitNew<WavWriterOutput>("output", fileName);
    // Any type not named above, device types included, gets the SDL output.
    default: return AudioKitNew<SDLAudioOutput>("output");
    }
}

void DestroyAudioOutput(AudioOutput* output)
{
    AudioKitDelete(output, "output");
}
