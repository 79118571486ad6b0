#pragma once
// A component's sprite reference, kept as a bare instance ID by the sprite renderer and the sprite
// mask: its stored form ("PPtr<Sprite>") and its resolution to the sprite.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/StoredReference.h"

class Sprite;
struct SpriteUserNode;

struct SpriteReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Sprite>";
};

/// Moves the reference through `transfer` as the field `name`; a missing field keeps the ID.
template<class TransferFunction>
void TransferSpriteReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    StoredReference<SpriteReferenceNames> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    instanceID = reference.m_InstanceID;
}

/// The sprite the ID names, loading it when needed; null for 0 and for anything not a sprite.
Sprite* ResolveSpriteReference(int32_t instanceID);
/// Follows the reference: when it now names another sprite than `cached`, the user's node leaves
/// the old sprite's list and joins the new one's, `cached` takes the new sprite, and the answer is
/// true.
bool FollowSpriteReference(int32_t instanceID, Sprite*& cached, SpriteUserNode& node);
