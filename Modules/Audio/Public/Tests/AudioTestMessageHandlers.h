#pragma once
// The audio classes' message handlers (the listener's and the source's late filters), registered
// once per test process as the player's start-up registers them: the test runners do not run the
// classes' initialisers.
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

inline void RegisterAudioTestMessageHandlers()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    GetMessageHandlerTable().Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    AudioListener::InitializeClass();
    AudioSource::InitializeClass();
    GetMessageHandlerTable().Build();
}
