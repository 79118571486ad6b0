/*
 * Registers the three manager levels and keeps the global manager table free of pointers to a
 * manager that is going away. Both concrete-facing levels take their name from the type record
 * through one shared helper, since managers store none.
 */
#include "Runtime/Objects/BaseLevels/GameManager.h"

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(GameManager, 9)
QUELT_IMPLEMENT_CATALOGUE_CLASS(GlobalGameManager, 6)
QUELT_IMPLEMENT_CATALOGUE_CLASS(LevelGameManager, 3)

namespace
{
// Reads the record of the object passed in, so a derived manager reports its own class; without a
// record or name the result is empty, not null.
const char* GameManagerClassName(const Object& manager)
{
    const TypeRecord* type = manager.GetTypeRecord();
    return type != nullptr && type->className != nullptr ? type->className : "";
}
}

GameManager::GameManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Object(label, mode)
{
}

GameManager::~GameManager() = default;

void GameManager::ReleaseBeforeDestroy()
{
    // A manager may stand in several slots; it leaves all of them.
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        // Compared by identity: a slot already handed to another manager keeps it.
        if (GetGlobalManagerByIndex(slot) == this)
            SetGlobalManagerByIndex(slot, nullptr);
    }
}

GlobalGameManager::GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GameManager(label, mode)
{
}

GlobalGameManager::~GlobalGameManager() = default;

const char* GlobalGameManager::GetName() const
{
    return GameManagerClassName(*this);
}

LevelGameManager::LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GameManager(label, mode)
{
}

LevelGameManager::~LevelGameManager() = default;

const char* LevelGameManager::GetName() const
{
    return GameManagerClassName(*this);
}
