#include "Runtime/2D/Sprites/SpriteReference.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

Sprite* ResolveSpriteReference(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferencePPtr(instanceID);
    return object != nullptr && object->IsDerivedFrom(*Sprite::GetClassTypeRecord()) ? static_cast<Sprite*>(object) : nullptr;
}
