/*
 * Keeps four constant type records and hands out a reference to each, so that a message
 * declaration and a handler agree on a parameter type by naming the same address.
 */
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"

#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// No base, no factory, no class ID, never numbered: only the address matters.
constexpr TypeRecord MakeParameterIdentity(const char* name)
{
    return TypeRecord{nullptr, nullptr, name, "", -1, 0, kUndefinedRuntimeTypeIndex, 0, false, false, false, false, nullptr, 0};
}

// Constant initialisation completes these records before any dynamic initialiser runs, so
// descriptors built in other files may already take their addresses.
constinit const TypeRecord s_ControllerColliderHitParameter = MakeParameterIdentity("ControllerColliderHit");
constinit const TypeRecord s_SpriteTilingParameter = MakeParameterIdentity("SpriteTilingChange");
constinit const TypeRecord s_TilemapChangeParameter = MakeParameterIdentity("TilemapChange");
constinit const TypeRecord s_TilemapTileChangeParameter = MakeParameterIdentity("TilemapTileChange");
} // namespace

const TypeRecord& GetControllerColliderHitParameterType()
{
    return s_ControllerColliderHitParameter;
}

const TypeRecord& GetSpriteTilingParameterType()
{
    return s_SpriteTilingParameter;
}

const TypeRecord& GetTilemapChangeParameterType()
{
    return s_TilemapChangeParameter;
}

const TypeRecord& GetTilemapTileChangeParameterType()
{
    return s_TilemapTileChangeParameter;
}
