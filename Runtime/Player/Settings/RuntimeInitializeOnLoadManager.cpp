/*
 * Runs listed static script methods by following stored indices. An entry of an order list names a
 * method info, which names its class info, which names the assembly and namespace texts. Class
 * initialisation registers RunBeforeSceneLoadMethods for scene activation; that entry passes the
 * first scene's load to ExecuteMethods, and InvokeMethods then hands each index to InvokeMethod.
 * The after lists are not reached from scene activation and need their own ExecuteMethods call.
 * The Transfer templates fill and write the arrays and fix their stored layout.
 */
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"

#include <cstddef>
#include <type_traits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Settings/RuntimeInitializeScripting.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(RuntimeInitializeOnLoadManager, 300,
    &RuntimeInitializeOnLoadManager::RegisterSceneCallbacks, nullptr,
    &RuntimeInitializeOnLoadManager::UnregisterSceneCallbacks)

namespace
{
// With a count of 3, the indices 0 to 2 pass and -1 and 3 fail; an empty array accepts none. The
// sign is tested first, so the cast never sees a negative value.
bool RuntimeInitializeIndexInRange(int32_t index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

// A stored index that names no entry: the method it belongs to is skipped.
void ReportRuntimeInitializeIndex(const core::string& problem)
{
    ReportError(FormatString("RuntimeInitializeOnLoadManager: %s; the entry is skipped.", problem.c_str()).c_str());
}
} // namespace

// The order of the calls is the stored layout, so moving one would read existing data into the
// wrong fields.
template<class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    // The one-byte flag is padded so that the next array element starts aligned. With an empty
    // name an element takes 4 + 4 + 4 + 4 + 4 + 1 bytes and 3 of padding, the 24 of
    // kTransferMinimumBytes.
    transfer.Transfer(m_IsQueltClass, "m_IsQueltClass");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_AssemblyNames(label)
    , m_NamespaceNames(label)
    , m_ClassInfos(label)
    , m_ClassMethodInfos(label)
    , m_BeforeQueltMethodExecutionOrders(label)
    , m_AfterQueltMethodExecutionOrders(label)
    , m_BeforeMethodExecutionOrders(label)
    , m_AfterMethodExecutionOrders(label)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    // The lists hold only texts and numbers, so there is no object reference to remap, and the
    // base class's fields are skipped too.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    // The stored order pairs the lists by owner, engine and then project, while ExecuteMethods
    // pairs them by moment; the two orders are independent.
    transfer.Transfer(m_BeforeQueltMethodExecutionOrders, "m_BeforeQueltMethodExecutionOrders");
    transfer.Transfer(m_AfterQueltMethodExecutionOrders, "m_AfterQueltMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(RuntimeInitializeOnLoadManager)

void RuntimeInitializeOnLoadManager::ExecuteMethods(int32_t kind)
{
    if (kind == kBeforeSceneLoad)
    {
        // Each call copies its list when it starts, so a change that an engine method makes to the
        // project's list still counts for the second call.
        InvokeMethods(m_BeforeQueltMethodExecutionOrders);
        InvokeMethods(m_BeforeMethodExecutionOrders);
    }
    else
    {
        InvokeMethods(m_AfterQueltMethodExecutionOrders);
        InvokeMethods(m_AfterMethodExecutionOrders);
    }
}

void RuntimeInitializeOnLoadManager::InvokeMethods(const IndexList& indices) const
{
    if (indices.empty())
        return;
    // A called method may reach this manager again (a script that loads data): the walk keeps to
    // the list as it was when it began.
    IndexList copy(indices, kMemTempAlloc);
    for (const int32_t index : copy)
        InvokeMethod(index);
}

// Each check guards the subscript that follows it, so the order method, class, assembly, namespace
// has to stay. A failed check ends this entry only; InvokeMethods goes on with the next index.
void RuntimeInitializeOnLoadManager::InvokeMethod(int32_t methodIndex) const
{
    if (!RuntimeInitializeIndexInRange(methodIndex, m_ClassMethodInfos.size()))
    {
        ReportRuntimeInitializeIndex(FormatString("method index %d is out of range (%d methods stored)", methodIndex,
            static_cast<int>(m_ClassMethodInfos.size())));
        return;
    }
    // This reference and the class info's point into the live arrays. They must not be used after
    // invokeStatic, because the called script may reach the manager and change them.
    const RuntimeInitializeMethodInfo& method = m_ClassMethodInfos[static_cast<size_t>(methodIndex)];
    if (!RuntimeInitializeIndexInRange(method.m_ClassIndex, m_ClassInfos.size()))
    {
        ReportRuntimeInitializeIndex(FormatString("method %d has class index %d out of range (%d classes stored)",
            methodIndex, method.m_ClassIndex, static_cast<int>(m_ClassInfos.size())));
        return;
    }
    const RuntimeInitializeClassInfo& info = m_ClassInfos[static_cast<size_t>(method.m_ClassIndex)];
    if (!RuntimeInitializeIndexInRange(info.m_AssemblyNameIndex, m_AssemblyNames.size()))
    {
        ReportRuntimeInitializeIndex(FormatString("class %d has assembly name index %d out of range (%d stored)",
            method.m_ClassIndex, info.m_AssemblyNameIndex, static_cast<int>(m_AssemblyNames.size())));
        return;
    }
    if (!RuntimeInitializeIndexInRange(info.m_NamespaceIndex, m_NamespaceNames.size()))
    {
        ReportRuntimeInitializeIndex(FormatString("class %d has namespace index %d out of range (%d stored)",
            method.m_ClassIndex, info.m_NamespaceIndex, static_cast<int>(m_NamespaceNames.size())));
        return;
    }

    // A class or method the assemblies no longer hold is skipped without a message.
    const RuntimeInitializeScriptingServices* services = GetRuntimeInitializeScriptingServices();
    // Without scripting services the entry is dropped and not kept for later. The index checks
    // above have already run, so bad data is reported even then.
    if (services == nullptr)
        return;
    ScriptingClassHandle scriptingClass =
        services->findClass(m_AssemblyNames[static_cast<size_t>(info.m_AssemblyNameIndex)].c_str(),
            m_NamespaceNames[static_cast<size_t>(info.m_NamespaceIndex)].c_str(), info.m_ClassName.c_str());
    if (scriptingClass == nullptr)
        return;
    ScriptingMethodHandle scriptingMethod = services->findMethod(scriptingClass, method.m_MethodName.c_str(), -1);
    if (scriptingMethod == nullptr)
        return;
    services->invokeStatic(scriptingMethod);
}

void RuntimeInitializeOnLoadManager::RunBeforeSceneLoadMethods(int64_t /*sceneHandle*/,
    ApplyLoadedStateQueue& /*loadedObjects*/, int32_t loadMode)
{
    // Later scene loads arrive here too, with another mode, and must not run the methods again.
    if (loadMode != kFirstSceneLoadMode)
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
        manager->ExecuteMethods(kBeforeSceneLoad);
}

void RuntimeInitializeOnLoadManager::RegisterSceneCallbacks()
{
    GetCallbackRegistry().sceneActivation.Register(&RunBeforeSceneLoadMethods);
}

void RuntimeInitializeOnLoadManager::UnregisterSceneCallbacks()
{
    GetCallbackRegistry().sceneActivation.Unregister(&RunBeforeSceneLoadMethods);
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    // The cast is unchecked and relies on this slot holding an object of this class; a null slot
    // stays null.
    return static_cast<RuntimeInitializeOnLoadManager*>(
        GetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager));
}

const RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerForReading()
{
    return static_cast<const RuntimeInitializeOnLoadManager*>(
        GetGlobalManagerTable().instances[kGlobalManagerRuntimeInitializeOnLoadManager]);
}
