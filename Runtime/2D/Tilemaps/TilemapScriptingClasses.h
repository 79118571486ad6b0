#pragma once
// The tilemap module's managed classes, looked up once per scripting domain: the record is made on
// first use and released (to be looked up again) when the domain's class tables are rebuilt. A
// missing class is logged once per lookup and stays null. Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct TilemapScriptingClasses
{
    ScriptingClassPtr iTilemap;
    ScriptingClassPtr tile;
    ScriptingClassPtr tileAnimationData;
    /// Where the search for a tile's script methods stops: its own methods are never called.
    ScriptingClassPtr tileBase;
    ScriptingClassPtr tileData;
};

/// The record, looked up (and its release registered with the domain's class tables) when none
/// exists.
const TilemapScriptingClasses& GetTilemapScriptingClasses();
/// Frees the record; the next request looks the classes up again.
void ReleaseTilemapScriptingClasses();
