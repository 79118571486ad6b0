#pragma once
// Test class for start-up: a stand-in for the graphics settings (global manager slot 6), which
// the early managers need and this player does not build yet. It takes the catalogue's class ID
// 30, so that a "globalgamemanagers" written with it loads as the graphics settings; it stores
// no fields.
#include "Runtime/Objects/BaseLevels/GameManager.h"

class EngineInitializationGraphicsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(EngineInitializationGraphicsSettings, GlobalGameManager)
public:
    EngineInitializationGraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode)
        : GlobalGameManager(label, mode)
    {
    }
};
