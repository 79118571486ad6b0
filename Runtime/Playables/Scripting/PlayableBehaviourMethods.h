#pragma once
// The callbacks a managed playable behaviour class overrides, found once per class and kept by the
// graph manager. A playable stores its class's code; a callback then costs a code check and a
// table index. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct PlayableFrameInfo;
struct PlayableHandle;

/// The eight callbacks, in table order.
enum PlayableBehaviourMethod : int32_t
{
    kBehaviourPrepareFrame = 0,
    kBehaviourProcessFrame,
    kBehaviourOnPlayableDestroy,
    kBehaviourOnPlayableCreate,
    kBehaviourOnBehaviourPlay,
    kBehaviourOnBehaviourPause,
    kBehaviourOnGraphStart,
    kBehaviourOnGraphStop,
    kBehaviourMethodCount,
};

/// The managed method names of the table's entries.
extern const char* const kPlayableBehaviourMethodNames[kBehaviourMethodCount];

/// One class's overrides; a null entry is a callback the class does not define.
struct PlayableBehaviourMethods
{
    ScriptingMethodPtr m_Methods[kBehaviourMethodCount] = {};

    bool Has(PlayableBehaviourMethod method) const { return m_Methods[method] != nullptr; }
    /// Calls the method on `behaviour` with the playable (and the frame info and player data when
    /// the method takes them). A managed exception is logged and goes no further.
    void Invoke(PlayableBehaviourMethod method, ScriptingObjectPtr behaviour, const PlayableHandle& playable,
        const PlayableFrameInfo* info = nullptr, ScriptingObjectPtr playerData = nullptr) const;
};

/// Map nodes live under the label Director.
template<class T>
struct DirectorNodeAllocator
{
    using value_type = T;
    DirectorNodeAllocator() = default;
    template<class U>
    DirectorNodeAllocator(const DirectorNodeAllocator<U>&)
    {
    }
    T* allocate(size_t count);
    void deallocate(T* block, size_t count);
    template<class U>
    bool operator==(const DirectorNodeAllocator<U>&) const
    {
        return true;
    }
};
void* AllocateDirectorNode(size_t bytes, size_t alignment);
void FreeDirectorNode(void* block);

template<class T>
T* DirectorNodeAllocator<T>::allocate(size_t count)
{
    return static_cast<T*>(AllocateDirectorNode(sizeof(T) * count, alignof(T)));
}

template<class T>
void DirectorNodeAllocator<T>::deallocate(T* block, size_t)
{
    FreeDirectorNode(block);
}

/// A code is the cache generation in bits 0-1 and (table index + 1) << 2; -1 is a class without
/// any of the callbacks; 0 is never handed out (it means "not looked up" in a playable).
class PlayableBehaviourMethodCache
{
public:
    /// The code of a behaviour class, looking its methods up on first request. The class's
    /// ancestors up to PlayableBehaviour are searched; PlayableBehaviour's own empty methods are
    /// not, except for a parameterised class deriving from it directly, which is keyed by
    /// PlayableBehaviour itself. Parameterised classes share their nearest plain ancestor's table.
    int16_t Lookup(ScriptingClassPtr klass);
    /// The table of a code; the empty table for codes of none, of an older generation or unknown.
    const PlayableBehaviourMethods& Get(int16_t code) const;
    /// Forgets every class and moves to the next generation, so codes handed out before resolve to
    /// the empty table.
    void Clear();

    int32_t GetGeneration() const { return m_Generation; }
    int32_t GetTableCount() const { return int32_t(m_Tables.size()); }

private:
    using ClassCodes = std::map<ScriptingClassPtr, int16_t, std::less<ScriptingClassPtr>,
        DirectorNodeAllocator<std::pair<ScriptingClassPtr const, int16_t>>>;

    ClassCodes m_Codes;
    dynamic_array<PlayableBehaviourMethods> m_Tables{kMemDirector};
    int32_t m_Generation = 0;
    PlayableBehaviourMethods m_Empty;
};
