#include "Runtime/Mono/Tests/MonoManagerTestScope.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ScriptMessageServices.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

bool MonoManagerTestScope::Start(bool listTestAssemblies)
{
    if (!EnsureTestManagedRuntime())
        return false;
    EnsureAllClassesRegistered();
    FillGlobalManagerTableTypes();
    // Caches take one slot per engine message, so the messages are numbered first, as engine
    // start-up does.
    MessageHandlerTable& messages = GetMessageHandlerTable();
    if (messages.GetMessageCount() == 0)
    {
        messages.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        // A table without rows numbers no message: the script class's row makes them all.
        RegisterScriptMessageHandler(messages, *GetClassCatalogueRecord(114));
        messages.Build();
    }
    FillCommonScriptingClasses();
    RebuildScriptingClassMaps();
    // Starting again replaces the scope's manager with a fresh one.
    if (m_Manager != nullptr)
        DestroyObjectInstance(m_Manager);
    m_Manager = static_cast<MonoManager*>(CreateObjectOfType(MonoManager::GetClassTypeRecord()));
    if (m_Manager == nullptr)
        return false;
    // The test runtime loaded its assemblies itself; the manager lists them as the game's.
    const std::vector<ScriptingImagePtr> images = listTestAssemblies ? TestAssemblyImages() : std::vector<ScriptingImagePtr>();
    for (size_t i = 0; i < images.size(); ++i)
        m_Manager->SetAssemblyImage(MonoManager::kFirstGameAssemblyIndex + i, images[i]);
    return GetMonoManager() == m_Manager;
}

MonoManagerTestScope::~MonoManagerTestScope()
{
    if (m_Manager != nullptr)
        DestroyObjectInstance(m_Manager);
    // Reloads collect, and caches bound on other threads leave threads behind: let the finalizer
    // thread finish before the next test calls into the runtime.
    if (EnsureTestManagedRuntime())
        CallTestScript("RuntimeSettling", "SettleFinalizers", nullptr);
}
