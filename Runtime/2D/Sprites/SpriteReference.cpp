/*
 * Turns a stored instance ID into a sprite and keeps a user node registered with the sprite it
 * currently names.
 */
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

bool FollowSpriteReference(int32_t instanceID, Sprite*& cached, SpriteUserNode& node)
{
    Sprite* sprite = ResolveSpriteReference(instanceID);
    // Also covers null against null. Returning here keeps the node from being removed and added
    // again for an unchanged sprite.
    if (sprite == cached)
        return false;
    if (cached != nullptr)
        cached->RemoveUser(node);
    cached = sprite;
    if (sprite != nullptr)
        sprite->AddUser(node);
    return true;
}
