#pragma once
// Identity records of message parameters that belong to optional modules: a module's own
// unregistered type record, never numbered or found by name, which serves only to tell its
// message's parameter apart from every other type. They live below the modules so that the
// messages exist whether or not the module is in the build.
struct TypeRecord;

/// The parameter of "OnControllerColliderHit" (3D physics).
const TypeRecord& GetControllerColliderHitParameterType();
/// The parameter of "OnSpriteTilingPropertyChange" (sprites).
const TypeRecord& GetSpriteTilingParameterType();
/// The parameter of "OnTilemapChanged" (tilemaps).
const TypeRecord& GetTilemapChangeParameterType();
/// The parameter of "kOnTilemapTileChanged" and "kOnTilemapTilePreChange" (tilemaps).
const TypeRecord& GetTilemapTileChangeParameterType();
