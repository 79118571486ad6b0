#include "Runtime/Playables/Scripting/PlayableBehaviourMethods.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

const char* const kPlayableBehaviourMethodNames[kBehaviourMethodCount] = {"PrepareFrame", "ProcessFrame",
    "OnPlayableDestroy", "OnPlayableCreate", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart", "OnGraphStop"};

void* AllocateDirectorNode(size_t bytes, size_t alignment)
{
    return AllocateMemory(bytes, alignment, kMemDirector);
}

void FreeDirectorNode(void* block)
{
    FreeMemory(block, kMemDirector);
}

void PlayableBehaviourMethods::Invoke(PlayableBehaviourMethod method, ScriptingObjectPtr behaviour,
    const PlayableHandle& playable, const PlayableFrameInfo* info, ScriptingObjectPtr playerData) const
{
    const ScriptingMethodPtr managed = m_Methods[method];
    if (managed == nullptr || behaviour == nullptr)
        return;
    // The managed Playable is the handle itself; the runtime copies value arguments in, so the
    // callee cannot change the caller's handle or frame info. The shapes were checked when the
    // table was built, so the arguments go to the runtime as they are, without a prepared call per
    // callback; a method reads only the ones it takes.
    PlayableHandle handle = playable;
    PlayableFrameInfo frame{};
    if (info != nullptr)
        frame = *info;
    void* arguments[3] = {&handle, &frame, playerData};
    ScriptingObjectPtr exception = nullptr;
    GetManagedRuntimeApi().mono_runtime_invoke(managed, behaviour, arguments, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
}

namespace
{
// Only asked with a class in hand, so with the runtime running: the table is built on first use.
ScriptingClassPtr PlayableBehaviourClass()
{
    return GetCoreScriptingClasses().Class(kCoreRowPlayableBehaviour);
}

// The runtime's type code of System.Object.
constexpr int kScriptingTypeObject = 0x1C;

bool IsParameterOfClass(ScriptingMethodPtr method, int index, ScriptingClassPtr klass)
{
    const ScriptingTypePtr type = GetScriptingMethodParameterType(method, index);
    return type != nullptr && klass != nullptr && GetScriptingClassFromType(type) == klass;
}

bool IsFrameDataParameter(ScriptingMethodPtr method, int index)
{
    const ScriptingTypePtr type = GetScriptingMethodParameterType(method, index);
    const ScriptingClassPtr klass = type != nullptr ? GetScriptingClassFromType(type) : nullptr;
    return klass != nullptr && std::strcmp(GetScriptingClassName(klass), "FrameData") == 0 &&
           std::strcmp(GetScriptingClassNamespace(klass), "QueltEngine.Playables") == 0;
}

// The engine passes each callback its own arguments by their layout: a method of a callback's name
// that takes anything else (a script's own overload) would read them as something they are not.
bool HasCallbackShape(ScriptingMethodPtr method, PlayableBehaviourMethod which)
{
    if (!IsScriptingMethodInstance(method))
        return false;
    const ScriptingClassPtr playableClass = GetCoreScriptingClasses().Class(kCoreRowPlayable);
    const int count = GetScriptingMethodParameterCount(method);
    switch (which)
    {
    case kBehaviourPrepareFrame:
    case kBehaviourOnBehaviourPlay:
    case kBehaviourOnBehaviourPause:
        return count == 2 && IsParameterOfClass(method, 0, playableClass) && IsFrameDataParameter(method, 1);
    case kBehaviourProcessFrame:
    {
        if (count != 3 || !IsParameterOfClass(method, 0, playableClass) || !IsFrameDataParameter(method, 1))
            return false;
        const ScriptingTypePtr data = GetScriptingMethodParameterType(method, 2);
        return data != nullptr && GetScriptingTypeKind(data) == kScriptingTypeObject;
    }
    default:
        return count == 1 && IsParameterOfClass(method, 0, playableClass);
    }
}

bool HasTypeParameters(ScriptingClassPtr klass)
{
    return IsScriptingClassGeneric(klass) || IsScriptingClassInflated(klass);
}

// The first ancestor that is PlayableBehaviour, else the root of the hierarchy (the class itself
// when it has no parent).
ScriptingClassPtr FindStopClass(ScriptingClassPtr klass, ScriptingClassPtr behaviourClass)
{
    ScriptingClassPtr root = klass;
    for (ScriptingClassPtr parent = GetScriptingClassParent(klass); parent != nullptr;
         parent = GetScriptingClassParent(parent))
    {
        if (parent == behaviourClass)
            return parent;
        root = parent;
    }
    return root;
}
} // namespace

int16_t PlayableBehaviourMethodCache::Lookup(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return -1;
    if (const auto found = m_Codes.find(klass); found != m_Codes.end())
        return found->second;
    const ScriptingClassPtr stopClass = FindStopClass(klass, PlayableBehaviourClass());
    ScriptingClassPtr key = klass;
    if (HasTypeParameters(klass))
    {
        key = GetFirstNonGenericAncestor(klass, stopClass);
        if (key == nullptr)
            key = stopClass;
    }
    if (const auto found = m_Codes.find(key); found != m_Codes.end())
        return found->second;

    // Keyed by the stop class itself, the search takes in the stop class and all above it.
    const ScriptingClassPtr searchStop = key == stopClass ? nullptr : stopClass;
    PlayableBehaviourMethods table;
    bool any = false;
    for (int32_t i = 0; i < kBehaviourMethodCount; ++i)
    {
        const ScriptingMethodPtr method = FindScriptingMethodInHierarchy(kPlayableBehaviourMethodNames[i], key, searchStop);
        table.m_Methods[i] = method != nullptr && HasCallbackShape(method, PlayableBehaviourMethod(i)) ? method : nullptr;
        any = any || table.m_Methods[i] != nullptr;
    }
    int16_t code = -1;
    // The code keeps (index + 1) in 13 bits; past that the class gets no callbacks.
    if (any && m_Tables.size() < 0x1FFF)
    {
        m_Tables.push_back(table);
        code = int16_t(m_Generation | int32_t(m_Tables.size()) << 2);
    }
    m_Codes.emplace(key, code);
    return code;
}

const PlayableBehaviourMethods& PlayableBehaviourMethodCache::Get(int16_t code) const
{
    if (code <= 0 || (code & 3) != m_Generation)
        return m_Empty;
    const size_t index = size_t(code >> 2) - 1;
    return index < m_Tables.size() ? m_Tables[index] : m_Empty;
}

void PlayableBehaviourMethodCache::Clear()
{
    m_Codes.clear();
    m_Tables.clear();
    m_Generation = (m_Generation + 1) % 4;
}
