#include "Runtime/Objects/Managers/GlobalManagerLoading.h"

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

const int32_t kEarlyGlobalManagerSlots[kEarlyGlobalManagerSlotCount] = {
    kGlobalManagerPlayerSettings,
    kGlobalManagerInputManager,
    kGlobalManagerBuildSettings,
    kGlobalManagerGraphicsSettings,
    kGlobalManagerQualitySettings,
    kGlobalManagerRuntimeInitializeOnLoadManager,
};

namespace
{
constexpr PersistentTypeID kPreloadDataPersistentTypeID = 150;

// The object stored at (path, local ID), resolved on the main thread; null when there is none or
// its class is not a registered engine class.
Object* ResolveManagerObject(const char* path, int64_t localID)
{
    const ManagerFileServices* services = GetManagerFileServices();
    if (services == nullptr || services->instanceIDForPathAndLocalID == nullptr)
        return nullptr;
    Object* object = ResolveInstanceID(services->instanceIDForPathAndLocalID(path, localID));
    if (object == nullptr || GetTypeByRuntimeIndex(object->GetRuntimeTypeIndex()) == nullptr)
        return nullptr;
    return object;
}

bool IsObjectOfType(const Object* object, const TypeRecord* type)
{
    return object != nullptr && type != nullptr && type->HasRuntimeIndex() && object->IsDerivedFrom(*type);
}

// A new manager of the slot's class with its defaults, named after the class; null when the
// class is not registered or cannot be instantiated.
Object* CreateDefaultGlobalManager(int32_t slot)
{
    const TypeRecord* type = GetGlobalManagerTable().types[slot];
    if (type == nullptr || !type->HasRuntimeIndex())
        return nullptr;
    Object* manager = CreateObjectOfType(type);
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->ApplyLoadedState(0);
    manager->SetName(type->className);
    return manager;
}
}

core::string LoadEarlyGlobalManagers(const char* path)
{
    GlobalManagerTable& table = GetGlobalManagerTable();
    for (const int32_t slot : kEarlyGlobalManagerSlots)
    {
        // Every early manager must be in the file, the player settings too: nothing here is
        // made on defaults, so data without them stops at slot 0.
        Object* found = ResolveManagerObject(path, slot + 1);
        SetGlobalManagerByIndex(slot, found);
        const GameManager* stored = table.instances[slot];
        if (stored == nullptr || !IsObjectOfType(stored, table.types[slot]))
        {
            const TypeRecord* expected = table.types[slot];
            const char* expectedName = expected != nullptr ? expected->className : GetGlobalManagerClassName(slot);
            core::string failure = FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is "
                                                "corrupted, or built with mismatching\r\neditor and platform support "
                                                "versions.",
                expectedName, slot);
            // Nothing at all there may be a file that does not open: the reason is the file's, and
            // may well lie in another manager's object than this slot's.
            const ManagerFileServices* services = GetManagerFileServices();
            if (found == nullptr && services != nullptr && services->describeFileLoadFailure != nullptr)
            {
                const core::string reason = services->describeFileLoadFailure(path);
                if (!reason.empty())
                    failure += FormatString("\r\n%s", reason.c_str());
            }
            return failure;
        }
    }
    return core::string();
}

core::string LoadGlobalManagers(const char* path, const char* assetsPath, uint32_t mask)
{
    const GlobalManagerTable& table = GetGlobalManagerTable();
    for (int32_t slot = 0; slot < kGlobalManagerLevelSlotsBegin; ++slot)
    {
        if ((mask & (1u << slot)) == 0 || table.types[slot] == nullptr)
            continue;
        // A missing manager leaves its slot empty without a message; one of another class is
        // reported by the table and not stored.
        SetGlobalManagerByIndex(slot, ResolveManagerObject(path, slot + 1));
    }

    Object* preloadData = ResolveManagerObject(assetsPath, 1);
    const ManagerFileServices* services = GetManagerFileServices();
    if (services == nullptr || !IsObjectOfType(preloadData, GetClassCatalogueRecord(kPreloadDataPersistentTypeID)))
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<int32_t> assets(kMemTempJobAlloc);
    if (services->getPreloadAssetInstanceIDs != nullptr)
        services->getPreloadAssetInstanceIDs(*preloadData, assets);
    if (services->loadObjects != nullptr && !assets.empty())
        services->loadObjects(assets.data(), assets.size());

    if (services->loadFileCompletely == nullptr || !services->loadFileCompletely(assetsPath))
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");

    // Unlike the early step, this one fills every masked slot the file lacked (or held of another
    // class) with a new manager on its class's defaults, so that a registered manager's getter
    // never answers null once the global managers are loaded. A load that failed ends the
    // start-up, so it makes none.
    for (int32_t slot = 0; slot < kGlobalManagerLevelSlotsBegin; ++slot)
    {
        if ((mask & (1u << slot)) != 0 && table.types[slot] != nullptr && !IsGlobalManagerSlotSet(slot))
            SetGlobalManagerByIndex(slot, CreateDefaultGlobalManager(slot));
    }
    return core::string();
}
