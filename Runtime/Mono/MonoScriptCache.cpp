#include "Runtime/Mono/MonoScriptCache.h"

#include <cstring>
#include <map>
#include <new>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/ParameterTypes.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
constexpr const char* kScriptCacheSourceFile = "Runtime/Mono/MonoScriptCache";
constexpr uint32_t kScriptErrorMode = 0x804;
constexpr uint32_t kWarningMode = 0x200;
// "MonoObject", the parameter type of messages carrying a managed object.
constexpr size_t kManagedObjectParameterType = 3;

ScriptingMethodPtr ValidateOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);
ScriptingMethodPtr ValidateOnSerializeNetworkView(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);
ScriptingMethodPtr ValidateOnNetworkInstantiate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);
ScriptingMethodPtr ValidateOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);

struct ScriptMethodSlotTables
{
    const char* names[kFixedScriptMethodSlotCount] = {"Update", "LateUpdate", "FixedUpdate", "Awake", "__internalAwake",
        "Start", "Main", "OnRenderObject", "OnEnable", "OnDisable", "OnDisableINTERNAL", "Start", "Main", "OnRenderImage",
        "OnDrawGizmos", "OnGUI", "OnValidate", "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy",
        "OnAudioFilterRead", "OnDidApplyAnimationProperties"};
    ScriptMethodValidator validators[kFixedScriptMethodSlotCount] = {};

    ScriptMethodSlotTables()
    {
        validators[kSlotOnRenderImage] = &ValidateOnRenderImage;
        validators[kSlotOnSerializeNetworkView] = &ValidateOnSerializeNetworkView;
        validators[kSlotOnNetworkInstantiate] = &ValidateOnNetworkInstantiate;
        validators[kSlotOnAudioFilterRead] = &ValidateOnAudioFilterRead;
    }
};

ScriptMethodSlotTables& SlotTables()
{
    static ScriptMethodSlotTables tables;
    return tables;
}

RPCMethodNameCallback s_RPCMethodNameCallback = nullptr;

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

uint32_t MonoManagerIdentifier(const MonoManager* monoManager)
{
    return monoManager != nullptr ? uint32_t(monoManager->GetInstanceID()) : 0u;
}

void ReportScriptError(const core::string& message, Object* context, MonoManager* monoManager)
{
    ReportLogEntry(message.c_str(), 0, kScriptCacheSourceFile, 0, kScriptErrorMode, InstanceIDOf(context),
        MonoManagerIdentifier(monoManager));
}

ScriptingClassPtr CoreClass(int row)
{
    return GetCoreScriptingClasses().Class(row);
}

ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int index)
{
    ScriptingTypePtr type = GetScriptingMethodParameterType(method, index);
    return type != nullptr ? GetScriptingClassFromType(type) : nullptr;
}

ScriptingMethodPtr ValidateOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    ScriptingClassPtr renderTexture = CoreClass(kCoreRowRenderTexture);
    return CheckMethodParameters2(method, klass, renderTexture, renderTexture, context, GetMonoManager()) ? method : nullptr;
}

ScriptingMethodPtr ValidateOnSerializeNetworkView(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    ScriptingClassPtr bitStream = CoreClass(kCoreRowBitStream);
    if (GetScriptingMethodParameterCount(method) == 1)
        return CheckMethodParameters1(method, klass, bitStream, context, GetMonoManager()) ? method : nullptr;
    return CheckMethodParameters2(method, klass, bitStream, CoreClass(kCoreRowNetworkMessageInfo), context, GetMonoManager())
        ? method
        : nullptr;
}

ScriptingMethodPtr ValidateOnNetworkInstantiate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    return CheckMethodParameters1(method, klass, CoreClass(kCoreRowNetworkMessageInfo), context, GetMonoManager()) ? method
                                                                                                                : nullptr;
}

ScriptingMethodPtr ValidateOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    return CheckMethodParameters2(method, klass, common.singleArray, common.int32, context, GetMonoManager()) ? method : nullptr;
}

// The candidate methods of a class and its bases up to the managed Object, most derived first.
void CollectClassHierarchyMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& methods)
{
    ScriptingClassPtr objectClass = CoreClass(kCoreRowObject);
    for (ScriptingClassPtr current = klass; current != nullptr; current = GetScriptingClassParent(current))
    {
        GetScriptingClassMethods(current, methods);
        if (current == objectClass)
            break;
    }
}

struct MethodNameLess
{
    bool operator()(const char* left, const char* right) const { return std::strcmp(left, right) < 0; }
};
using MethodNameMap = std::map<const char*, ScriptingMethodPtr, MethodNameLess>;

ScriptingMethodPtr FindNamed(const MethodNameMap& map, const char* name)
{
    auto found = map.find(name);
    return found != map.end() ? found->second : nullptr;
}

void DestroyMonoScriptCache(MonoScriptCache* cache);
} // namespace

MonoScriptCache::MonoScriptCache() : methods(kMemDynamicArray)
{
}

Mutex& GetScriptCacheLock()
{
    static Mutex lock;
    return lock;
}

void MonoScriptCache::RetainAndRegister()
{
    MutexAutoLock lock(GetScriptCacheLock());
    refCount.fetch_add(1, std::memory_order_acq_rel);
    if (MonoManager* monoManager = GetMonoManager())
        monoManager->RegisterScriptCache(this);
}

MonoScriptCache* GetOrCreateMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder)
{
    MutexAutoLock lock(GetScriptCacheLock());
    if (MonoManager* monoManager = GetMonoManager())
    {
        if (MonoScriptCache* cache = monoManager->FindScriptCache(~reinterpret_cast<uintptr_t>(klass)))
        {
            if (executionOrder != 0)
                cache->executionOrder = executionOrder;
            return cache;
        }
    }
    return CreateMonoScriptCache(klass, context, executionOrder);
}

MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder)
{
    MutexAutoLock lock(GetScriptCacheLock());
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, context, executionOrder);
    cache->RetainAndRegister();
    return cache;
}

MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder)
{
    MutexAutoLock lock(GetScriptCacheLock());
    void* block = AllocateMemory(sizeof(MonoScriptCache), alignof(MonoScriptCache), kMemScriptManager);
    MonoScriptCache* cache = new (block) MonoScriptCache();
    cache->klass = klass;
    cache->mapKey = ~reinterpret_cast<uintptr_t>(klass);
    cache->executionOrder = executionOrder;

    if (klass == nullptr)
        cache->scriptType = kScriptTypeMissing;
    else if (IsScriptingClassAbstract(klass))
        cache->scriptType = kScriptTypeAbstract;
    else if (IsScriptingClassGeneric(klass) || IsScriptingClassInflated(klass))
        cache->scriptType = kScriptTypeGeneric;
    else if (IsScriptingSubclassOf(klass, CoreClass(kCoreRowMonoBehaviour)))
        cache->scriptType = kScriptTypeMonoBehaviour;
    else if (IsScriptingSubclassOf(klass, CoreClass(kCoreRowScriptableObject)))
        cache->scriptType = kScriptTypeScriptableObject;
    else
        cache->scriptType = kScriptTypeNotDerived;
    if (cache->scriptType != kScriptTypeMonoBehaviour && cache->scriptType != kScriptTypeScriptableObject)
        return cache;

    cache->Build(klass, context);

    ScriptingClassPtr rpcAttribute = s_RPCMethodNameCallback != nullptr ? CoreClass(kCoreRowRPC) : nullptr;
    if (rpcAttribute != nullptr)
    {
        dynamic_array<ScriptingMethodPtr> candidates(kMemTempAlloc);
        CollectClassHierarchyMethods(klass, candidates);
        for (ScriptingMethodPtr method : candidates)
            if (method != nullptr && IsScriptingMethodInstance(method) && ScriptingMethodHasAttribute(method, rpcAttribute))
                s_RPCMethodNameCallback(GetScriptingMethodName(method));
    }

    if (cache->executionOrder == 0)
        cache->executionOrder = GetScriptingDefaultExecutionOrder(klass);

    GetMonoScriptCacheCreatedCallbacks().Invoke(*cache);
    return cache;
}

void MonoScriptCache::Build(ScriptingClassPtr buildClass, Object* context)
{
    MonoManager* monoManager = GetMonoManager();
    const uint32_t messageCount = GetMessageHandlerTable().GetMessageCount();
    methods.resize_initialized(kFixedScriptMethodSlotCount + messageCount, nullptr);

    dynamic_array<ScriptingMethodPtr> candidates(kMemTempAlloc);
    CollectClassHierarchyMethods(buildClass, candidates);
    // Walked from the last to the first, so the first method of a name in collection order (the
    // most derived class's, the first overload) is the one left in the map.
    MethodNameMap byName;
    for (size_t i = candidates.size(); i-- > 0;)
    {
        ScriptingMethodPtr method = candidates[i];
        if (method == nullptr || !IsScriptingMethodInstance(method))
            continue;
        byName[GetScriptingMethodName(method)] = method;
    }

    const char* className = GetScriptingClassName(buildClass);
    const ScriptMethodSlotTables& tables = SlotTables();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    for (int32_t slot = 0; slot < kFixedScriptMethodSlotCount; ++slot)
    {
        const char* slotName = tables.names[slot];
        if (slotName == nullptr)
            continue;
        ScriptingMethodPtr method = FindNamed(byName, slotName);
        if (method == nullptr)
        {
            methods[size_t(slot)] = nullptr;
            continue;
        }
        if (tables.validators[slot] != nullptr)
        {
            methods[size_t(slot)] = tables.validators[slot](method, buildClass, context);
            continue;
        }
        if (GetScriptingMethodParameterCount(method) != 0)
        {
            ReportScriptError(FormatString("Script error (%s): %s() can not take parameters.", className, slotName), context,
                monoManager);
            methods[size_t(slot)] = nullptr;
            continue;
        }
        if (IsCoroutineMethod(method, common))
        {
            if (slot == kSlotStartCoroutine || slot == kSlotMainCoroutine)
                methods[size_t(slot)] = method;
            else if (slot == kSlotStart || slot == kSlotMain)
                methods[size_t(slot)] = nullptr;
            else
            {
                ReportScriptError(FormatString("Script error (%s): %s() can not be a coroutine.", className, slotName),
                    context, monoManager);
                methods[size_t(slot)] = nullptr;
            }
            continue;
        }
        methods[size_t(slot)] = method;
    }

    for (uint32_t index = 0; index < messageCount; ++index)
    {
        const MessageDescriptor* message = GetMessageHandlerTable().GetMessageByIndex(int32_t(index));
        if (message == nullptr || !message->IsForScripts())
            continue;
        ScriptingMethodPtr method = FindNamed(byName, message->m_Name);
        if (method == nullptr)
            continue;
        if (std::strcmp(message->m_Name, "OnLevelWasLoaded") == 0)
        {
            const core::string warning = FormatString("%s was found on %s\n%s", message->m_Name, className,
                "This message has been deprecated and will be removed in a later version of Quelt.\n"
                "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
            ReportLogEntry(warning.c_str(), 0, "", 0, kWarningMode, InstanceIDOf(context), 0);
        }
        if (CheckMessageMethodParameters(method, *message, context, monoManager))
            methods[kFixedScriptMethodSlotCount + index] = method;
    }
}

void ReleaseMonoScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    MutexAutoLock lock(GetScriptCacheLock());
    const int32_t before = cache->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1)
    {
        DestroyMonoScriptCache(cache);
        return;
    }
    if (MonoManager* monoManager = GetMonoManager())
        monoManager->ReleaseScriptCacheIfUnused(cache->mapKey);
}

namespace
{
void DestroyMonoScriptCache(MonoScriptCache* cache)
{
    // The command lists of the class's fields, built on first transfer, die with the cache.
    DestroyScriptSerializationCache(static_cast<ScriptSerializationCache*>(cache->serializationInfo.exchange(nullptr)));
    cache->~MonoScriptCache();
    FreeMemory(cache, kMemScriptManager);
}
} // namespace

bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
    int expectedCount, Object* context, MonoManager* monoManager)
{
    const char* className = GetScriptingClassName(klass);
    const char* methodName = GetScriptingMethodName(method);
    if (GetScriptingMethodParameterCount(method) != expectedCount)
    {
        const core::string prefix = FormatString("Script error (%s): %s.\n", className, methodName);
        ReportScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), expectedCount,
                              "The function will be ignored."),
            context, monoManager);
        return false;
    }
    ScriptingClassPtr systemObject = GetCommonScriptingClasses().systemObject;
    for (int i = 0; i < expectedCount; ++i)
    {
        ScriptingClassPtr declared = ParameterClass(method, i);
        if (declared == systemObject || IsScriptingSubclassOf(expected[i], declared))
            continue;
        core::string message = FormatString("Script error(%s): %s.\n", className, methodName);
        message += "The function parameters have to be of type: ";
        for (int j = 0; j < expectedCount; ++j)
        {
            message += expected[j] != nullptr ? GetScriptingClassName(expected[j]) : "";
            message += j + 1 < expectedCount ? " and " : ".";
        }
        message += "\nThe function will be ignored.";
        ReportScriptError(message, context, monoManager);
        return false;
    }
    return true;
}

bool CheckMethodParameters1(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1, Object* context,
    MonoManager* monoManager)
{
    const ScriptingClassPtr expected[] = {class1};
    return CheckMethodParameters(method, klass, expected, 1, context, monoManager);
}

bool CheckMethodParameters2(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1,
    ScriptingClassPtr class2, Object* context, MonoManager* monoManager)
{
    const ScriptingClassPtr expected[] = {class1, class2};
    return CheckMethodParameters(method, klass, expected, 2, context, monoManager);
}

bool CheckMethodParameters3(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1,
    ScriptingClassPtr class2, ScriptingClassPtr class3, Object* context, MonoManager* monoManager)
{
    const ScriptingClassPtr expected[] = {class1, class2, class3};
    return CheckMethodParameters(method, klass, expected, 3, context, monoManager);
}

bool CheckMethodParameters4(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1,
    ScriptingClassPtr class2, ScriptingClassPtr class3, ScriptingClassPtr class4, Object* context, MonoManager* monoManager)
{
    const ScriptingClassPtr expected[] = {class1, class2, class3, class4};
    return CheckMethodParameters(method, klass, expected, 4, context, monoManager);
}

bool CheckMessageMethodParameters(ScriptingMethodPtr method, const MessageDescriptor& message, Object* context,
    MonoManager* monoManager)
{
    const int count = GetScriptingMethodParameterCount(method);
    if (count >= 2)
    {
        ReportScriptError(FormatString("Script error: %s\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
                              message.m_Name),
            context, monoManager);
        return false;
    }
    if (count == 0)
        return true;
    if (message.m_ParameterType == nullptr)
    {
        ReportScriptError(FormatString("Script error: %s\nThe message may not have any parameters.\nThe message will be ignored.",
                              message.m_Name),
            context, monoManager);
        return false;
    }
    ScriptingClassPtr declared = ParameterClass(method, 0);
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (message.m_ParameterTypeName != nullptr && common.engineImage != nullptr
        && GetScriptingClassFromName(common.engineImage, "QueltEngine", message.m_ParameterTypeName) == declared
        && declared != nullptr)
        return true;
    if (declared == common.systemObject)
        return true;
    const TypeRecord& expected = *message.m_ParameterType;
    if (expected.size != 0)
    {
        const TypeRecord* native = GetNativeTypeForScriptingClass(declared);
        if (native != nullptr && expected.IsDerivedFrom(*native))
            return true;
    }
    else if (GetTypeRecordForScriptingClass(declared) == &expected)
        return true;
    // A message that hands over a managed object takes whatever parameter the script declares.
    if (&expected == &GetParameterTypeRecord(kManagedObjectParameterType))
        return true;
    ReportScriptError(FormatString("Script error: %s\nThis message parameter has to be of type: %s\nThe message will be ignored.",
                          message.m_Name, expected.className),
        context, monoManager);
    return false;
}

bool IsCoroutineMethod(ScriptingMethodPtr method, const CommonScriptingClasses& commonClasses)
{
    ScriptingTypePtr returnType = GetScriptingMethodReturnType(method);
    if (returnType == nullptr || commonClasses.iEnumerator == nullptr)
        return false;
    return GetScriptingClassFromType(returnType) == commonClasses.iEnumerator;
}

void SetScriptMethodSlot(int32_t slot, ScriptMethodValidator validator, const char* methodName)
{
    SlotTables().names[slot] = methodName;
    SlotTables().validators[slot] = validator;
}

const char* GetScriptMethodSlotName(int32_t slot)
{
    return slot >= 0 && slot < kFixedScriptMethodSlotCount ? SlotTables().names[slot] : nullptr;
}

void SetRPCMethodNameCallback(RPCMethodNameCallback callback)
{
    s_RPCMethodNameCallback = callback;
}

CallbackArray<MonoScriptCache&>& GetMonoScriptCacheCreatedCallbacks()
{
    static CallbackArray<MonoScriptCache&> callbacks;
    return callbacks;
}
