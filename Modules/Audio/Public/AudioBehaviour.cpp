#include "Modules/Audio/Public/AudioBehaviour.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

// The audio module registers the class in its own order (AudioModule.cpp), without a factory.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioBehaviour, 180)

AudioBehaviour::AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

AudioBehaviour::~AudioBehaviour() = default;
