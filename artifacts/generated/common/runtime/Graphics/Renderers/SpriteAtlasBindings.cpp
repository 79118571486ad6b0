// The internal calls of the sprite-atlas manager and of SpriteAtlas. Atlases reach the bindings
// through the operations their subsystem installs; without them no object is an atlas (every
// instance call raises the table style's NullReferenceException) and registering does nothing.
// The packed sprites themselves are never handed out: every call copies each sprite it returns and
// binds the copy to the atlas, with the manager's handling of atlas requests switched off while it
// does, so that binding a copy asks for no atlas.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Sprites/SpriteAtlasScriptOperations.h"

namespace
{
struct SpriteAtlasBindingTarget
{
    Object& atlas;
    SpriteAtlasScriptOperations& operations;
};

SpriteAtlasBindingTarget SpriteAtlasOrRaise(ScriptingObjectPtr self)
{
    Object* atlas = NativeOrNull<Object>(self);
    SpriteAtlasScriptOperations* operations = GetSpriteAtlasScriptOperations();
    if (atlas == nullptr || operations == nullptr || !operations->IsSpriteAtlas(*atlas))
        RaiseNullReferenceException();
    return {*atlas, *operations};
}

/// Refuses an array of a script class derived from Sprite, which passes as a Sprite array: the
/// sprite wrappers stored here bypass the runtime's store check and would be read as that class.
void SpriteArrayOfSpritesOrRaise(ScriptingArrayPtr sprites)
{
    if (sprites != nullptr && GetScriptingArrayElementClass(sprites) != FindQueltEngineClass("Sprite"))
        RaiseSystemException("ArrayTypeMismatchException", "Attempted to access an element as a type incompatible with the array.");
}

/// A copy of the packed sprite of that ID bound to the atlas, as its wrapper; null when the ID
/// names no object or the copy could not be made.
ScriptingObjectPtr SpriteAtlasHandOutCopy(SpriteAtlasScriptOperations& operations, int32_t atlasID, int32_t spriteID)
{
    Object* sprite = DereferencePPtr(spriteID);
    if (sprite == nullptr)
        return nullptr;
    Object* copy = CloneObject(*sprite);
    if (copy == nullptr)
        return nullptr;
    operations.SetSpriteAtlas(*copy, atlasID);
    return GetOrCreateManagedWrapper(copy);
}

/// Copies of the first sprites of `ids` into the script's array, as many as it holds; the count
/// written.
int32_t SpriteAtlasFillArray(const SpriteAtlasBindingTarget& target, const dynamic_array<int32_t>& ids, ScriptingArrayPtr sprites)
{
    const int32_t length = GetScriptingArrayLength(sprites);
    const int32_t count = int32_t(ids.size()) < length ? int32_t(ids.size()) : length;
    const int32_t atlasID = target.atlas.GetInstanceID();
    target.operations.SetAtlasRequestHandling(false);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(sprites, i, SpriteAtlasHandOutCopy(target.operations, atlasID, ids[size_t(i)]));
    target.operations.SetAtlasRequestHandling(true);
    return count;
}

void SpriteAtlasManager_Register(ScriptingObjectPtr spriteAtlas)
{
    SpriteAtlasScriptOperations* operations = GetSpriteAtlasScriptOperations();
    const int32_t atlasID = GetInstanceIDOfWrapper(spriteAtlas);
    if (operations != nullptr && atlasID != 0)
        operations->RegisterAtlas(atlasID);
}

bool SpriteAtlas_get_isVariant(ScriptingObjectPtr self)
{
    SpriteAtlasBindingTarget target = SpriteAtlasOrRaise(self);
    return target.operations.IsVariant(target.atlas);
}

ScriptingStringPtr SpriteAtlas_get_tag(ScriptingObjectPtr self)
{
    SpriteAtlasBindingTarget target = SpriteAtlasOrRaise(self);
    const core::string tag = target.operations.GetTag(target.atlas);
    return ScriptingStringFromUTF8(tag.c_str());
}

int32_t SpriteAtlas_get_spriteCount(ScriptingObjectPtr self)
{
    SpriteAtlasBindingTarget target = SpriteAtlasOrRaise(self);
    dynamic_array<int32_t> ids(kMemDynamicArray);
    target.operations.GetPackedSprites(target.atlas, ids);
    return int32_t(ids.size());
}

int32_t SpriteAtlas_GetSprites(ScriptingObjectPtr self, ScriptingArrayPtr sprites)
{
    SpriteAtlasBindingTarget target = SpriteAtlasOrRaise(self);
    SpriteArrayOfSpritesOrRaise(sprites);
    dynamic_array<int32_t> ids(kMemDynamicArray);
    target.operations.GetPackedSprites(target.atlas, ids);
    return SpriteAtlasFillArray(target, ids, sprites);
}

int32_t SpriteAtlas_GetSpritesByName(ScriptingObjectPtr self, ScriptingArrayPtr sprites, ScriptingStringPtr name)
{
    SpriteAtlasBindingTarget target = SpriteAtlasOrRaise(self);
    SpriteArrayOfSpritesOrRaise(sprites);
    dynamic_array<int32_t> ids(kMemDynamicArray);
    target.operations.FindSpritesByName(target.atlas, ids, ScriptingStringToUTF8(name), false);
    return SpriteAtlasFillArray(target, ids, sprites);
}

ScriptingObjectPtr SpriteAtlas_GetSprite(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SpriteAtlasBindingTarget target = SpriteAtlasOrRaise(self);
    dynamic_array<int32_t> ids(kMemDynamicArray);
    target.operations.FindSpritesByName(target.atlas, ids, ScriptingStringToUTF8(name), true);
    const int32_t atlasID = target.atlas.GetInstanceID();
    target.operations.SetAtlasRequestHandling(false);
    ScriptingObjectPtr sprite = ids.empty() ? nullptr : SpriteAtlasHandOutCopy(target.operations, atlasID, ids[0]);
    target.operations.SetAtlasRequestHandling(true);
    return sprite;
}
} // namespace

#include "SpriteAtlasBindings.gen.h"
