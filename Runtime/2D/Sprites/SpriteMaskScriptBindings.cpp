// The internal calls of the managed SpriteMask: the wrapper first; a null wrapper, one whose mask
// is gone, or one of another object raises the managed null-reference exception and changes
// nothing. Sprites travel as their wrappers (null for none or a sprite that cannot be found), the
// bounds come back through an out pointer. Range checks and clamps are the component's.
#include "Runtime/2D/Sprites/SpriteMask.h"
#include "Runtime/2D/Sprites/SpriteMaskScriptBindings.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Every call below passes through here first, so a bad wrapper stops it before it reads or changes
// a mask. The raise must not return: falling past it would turn a null or foreign object into a
// mask reference.
SpriteMask& MaskOrRaise(ScriptingObjectPtr self)
{
    auto* object = static_cast<Object*>(GetWrapperNativePointer(self));
    // The null test stands first because the type check is made through the pointer. Types derived
    // from SpriteMask pass as well.
    if (object == nullptr || !object->IsDerivedFrom(*SpriteMask::GetClassTypeRecord()))
        RaiseNullReferenceException();
    return static_cast<SpriteMask&>(*object);
}

ScriptingObjectPtr SpriteMask_get_sprite(ScriptingObjectPtr self)
{
    // Uses the stored instance ID, not the cached pointer, which OnSpriteDestroyed clears while
    // the ID stays.
    return GetManagedWrapperForInstanceID(MaskOrRaise(self).GetSpriteInstanceID());
}

void SpriteMask_set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    SpriteMask& mask = MaskOrRaise(self);
    // A null wrapper becomes instance ID 0, so assigning null in script takes the sprite away.
    mask.SetSprite(sprite != nullptr ? GetInstanceIDOfWrapper(sprite) : 0);
}

float SpriteMask_get_alphaCutoff(ScriptingObjectPtr self)
{
    return MaskOrRaise(self).GetAlphaCutoff();
}

void SpriteMask_set_alphaCutoff(ScriptingObjectPtr self, float cutoff)
{
    MaskOrRaise(self).SetAlphaCutoff(cutoff);
}

bool SpriteMask_get_isCustomRangeActive(ScriptingObjectPtr self)
{
    return MaskOrRaise(self).IsCustomRangeActive();
}

void SpriteMask_set_isCustomRangeActive(ScriptingObjectPtr self, bool active)
{
    MaskOrRaise(self).SetCustomRangeActive(active);
}

// The end is a template argument, so front and back share one body, yet each instantiation has its
// own address and needs no extra parameter from the managed side.
template<int32_t kEnd>
int32_t SpriteMask_get_sortingLayerID(ScriptingObjectPtr self)
{
    return MaskOrRaise(self).GetRangeSortingLayerID(kEnd);
}

template<int32_t kEnd>
void SpriteMask_set_sortingLayerID(ScriptingObjectPtr self, int32_t uniqueID)
{
    MaskOrRaise(self).SetRangeSortingLayerID(kEnd, uniqueID);
}

template<int32_t kEnd>
int32_t SpriteMask_get_sortingOrder(ScriptingObjectPtr self)
{
    // The 16-bit order widens with its sign, so a stored -5 comes back as -5.
    return MaskOrRaise(self).GetRangeSortingOrder(kEnd);
}

template<int32_t kEnd>
void SpriteMask_set_sortingOrder(ScriptingObjectPtr self, int32_t order)
{
    // Takes 32 bits, but the component keeps 16, so an order outside -32768 to 32767 does not read
    // back as given.
    MaskOrRaise(self).SetRangeSortingOrder(kEnd, order);
}

void SpriteMask_INTERNAL_CALL_GetSpriteBounds(ScriptingObjectPtr self, AABB* value)
{
    // Fetched before the pointer test, so a bad wrapper raises even when the out pointer is null.
    const AABB bounds = MaskOrRaise(self).GetBounds();
    if (value != nullptr)
        *value = bounds;
}

struct SpriteMaskCall
{
    const char* name;
    // The signature is lost here, so each function's parameters and result have to match the
    // managed declaration of the same name.
    const void* function;
};

// Adjacent literals join, so "get_sprite" becomes "QueltEngine.SpriteMask::get_sprite". The
// template instances fit as one macro argument because they contain no comma.
#define QUELT_SPRITE_MASK_CALL(managedName, function) {"QueltEngine.SpriteMask::" managedName, reinterpret_cast<const void*>(&function)}
const SpriteMaskCall kSpriteMaskCalls[] = {
    QUELT_SPRITE_MASK_CALL("get_sprite", SpriteMask_get_sprite),
    QUELT_SPRITE_MASK_CALL("set_sprite", SpriteMask_set_sprite),
    QUELT_SPRITE_MASK_CALL("get_alphaCutoff", SpriteMask_get_alphaCutoff),
    QUELT_SPRITE_MASK_CALL("set_alphaCutoff", SpriteMask_set_alphaCutoff),
    QUELT_SPRITE_MASK_CALL("get_isCustomRangeActive", SpriteMask_get_isCustomRangeActive),
    QUELT_SPRITE_MASK_CALL("set_isCustomRangeActive", SpriteMask_set_isCustomRangeActive),
    QUELT_SPRITE_MASK_CALL("get_frontSortingLayerID", SpriteMask_get_sortingLayerID<SpriteMask::kFrontEnd>),
    QUELT_SPRITE_MASK_CALL("set_frontSortingLayerID", SpriteMask_set_sortingLayerID<SpriteMask::kFrontEnd>),
    QUELT_SPRITE_MASK_CALL("get_frontSortingOrder", SpriteMask_get_sortingOrder<SpriteMask::kFrontEnd>),
    QUELT_SPRITE_MASK_CALL("set_frontSortingOrder", SpriteMask_set_sortingOrder<SpriteMask::kFrontEnd>),
    QUELT_SPRITE_MASK_CALL("get_backSortingLayerID", SpriteMask_get_sortingLayerID<SpriteMask::kBackEnd>),
    QUELT_SPRITE_MASK_CALL("set_backSortingLayerID", SpriteMask_set_sortingLayerID<SpriteMask::kBackEnd>),
    QUELT_SPRITE_MASK_CALL("get_backSortingOrder", SpriteMask_get_sortingOrder<SpriteMask::kBackEnd>),
    QUELT_SPRITE_MASK_CALL("set_backSortingOrder", SpriteMask_set_sortingOrder<SpriteMask::kBackEnd>),
    QUELT_SPRITE_MASK_CALL("INTERNAL_CALL_GetSpriteBounds", SpriteMask_INTERNAL_CALL_GetSpriteBounds),
};
#undef QUELT_SPRITE_MASK_CALL

void RegisterSpriteMaskModule()
{
    GetModuleCallbacks().registerScriptBindings.Register(&RegisterSpriteMaskBindings);
}

// The constructor runs during static initialisation, whose order between translation units is
// unspecified. It just stores a hook; the hook adds a callback, and that callback registers the
// table.
struct SpriteMaskModuleRegistration
{
    SpriteMaskModuleRegistration() { SetModuleRegistrationHook(kModuleSlotSpriteMask, &RegisterSpriteMaskModule); }
} s_SpriteMaskModuleRegistration;
} // namespace

void RegisterSpriteMaskBindings()
{
    for (const SpriteMaskCall& call : kSpriteMaskCalls)
        RegisterInternalCall(call.name, call.function);
}
