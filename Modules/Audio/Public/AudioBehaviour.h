#pragma once
// The abstract base of the components that play and hear sound (class 180): a behaviour with no
// members of its own. Nothing makes objects of it; its subclasses do. Main thread.
#include "Runtime/Objects/Behaviours/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)

public:
    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioBehaviour() override;
};
