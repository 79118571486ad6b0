#include "Runtime/2D/Tilemaps/MonoTileScriptHost.h"

#include <cstddef>
#include <cstring>

#include "Runtime/2D/Tilemaps/TilemapScriptingClasses.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The managed TileData, field for field: the script writes managed references into it in place.
struct ManagedTileData
{
    ScriptingObjectPtr sprite = nullptr;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Matrix4x4f transform = Matrix4x4f::identity;
    ScriptingObjectPtr gameObject = nullptr;
    int32_t flags = 0;
    int32_t colliderType = 0;
};
static_assert(sizeof(ManagedTileData) == 104 && offsetof(ManagedTileData, color) == 8 &&
                  offsetof(ManagedTileData, transform) == 24 && offsetof(ManagedTileData, gameObject) == 88 &&
                  offsetof(ManagedTileData, flags) == 96 && offsetof(ManagedTileData, colliderType) == 100,
    "TileData crosses in the managed struct's sequential layout");

struct ManagedTileAnimationData
{
    ScriptingArrayPtr animatedSprites = nullptr;
    float animationSpeed = 1.0f;
    float animationStartTime = 0.0f;
};
static_assert(sizeof(ManagedTileAnimationData) == 16 && offsetof(ManagedTileAnimationData, animationSpeed) == 8,
    "TileAnimationData crosses in the managed struct's sequential layout");

// The script instance of a tile asset and its class; false when the asset is none, cannot be
// found, is no script object or has no managed instance.
struct TileScript
{
    ScriptingObjectPtr instance = nullptr;
    ScriptingClassPtr klass = nullptr;
};

bool FindTileScript(int32_t asset, TileScript& script)
{
    if (asset == 0)
        return false;
    MonoBehaviour* behaviour = AsMonoBehaviour(DereferencePPtr(asset));
    script.instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (script.instance == nullptr)
        return false;
    script.klass = GetManagedObjectClass(script.instance);
    return script.klass != nullptr;
}

// The tile's own override of a TileBase method: TileBase's do-nothing defaults are never called.
ScriptingMethodPtr FindTileMethod(const TileScript& script, const char* name)
{
    return FindScriptingMethodInHierarchy(name, script.klass, GetTilemapScriptingClasses().tileBase);
}

ScriptingFieldPtr FirstInstanceField(ScriptingClassPtr klass)
{
    constexpr uint32_t kFieldAttributeStatic = 0x10;
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    void* iterator = nullptr;
    while (ScriptingFieldPtr field = api.mono_class_get_fields(klass, &iterator))
        if ((api.mono_field_get_flags(field) & kFieldAttributeStatic) == 0)
            return field;
    return nullptr;
}

// A script method of the tile's is called only with the arguments it declares: a method of the
// same name that takes something else (a script's own overload, say) is no tile call, and
// handing it a cell and an ITilemap would let it read them as whatever it declared.
bool TakesTileArguments(const ManagedMethodCall& call, ScriptingClassPtr third)
{
    ScriptingMethodPtr method = call.GetMethod();
    if (!call.MatchesMethodParameters(method))
        return false;
    ScriptingClassPtr position = GetScriptingClassFromType(GetScriptingMethodParameterType(method, 0));
    if (position == nullptr || std::strcmp(GetManagedRuntimeApi().mono_class_get_name(position), "Vector3Int") != 0)
        return false;
    ScriptingClassPtr tilemap = GetScriptingClassFromType(GetScriptingMethodParameterType(method, 1));
    ScriptingClassPtr shared = GetTilemapScriptingClasses().iTilemap;
    if (tilemap == nullptr || (shared != nullptr && !IsScriptingSubclassOf(shared, tilemap)))
        return false;
    return third == nullptr || GetScriptingClassFromType(GetScriptingMethodParameterType(method, 2)) == third;
}

// The shared ITilemap belongs to the domain whose class tables are being cleared: it goes with them
// even where nothing else tells the host (the class tables' fill list needs an entry of its own).
void KeepNoState() {}
void ForgetSharedTilemap()
{
    GetMonoTileScriptHost().ForgetCachedState();
}

int32_t InstanceIDOf(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? GetInstanceIDOfWrapper(wrapper) : 0;
}

// Runs the prepared call; a managed exception is logged with `text` in front and the tile asset as
// context. False after an exception.
bool InvokeTileCall(ManagedMethodCall& call, int32_t asset, const char* text, bool* result = nullptr)
{
    call.SetLogExceptions(false);
    ScriptingObjectPtr exception = nullptr;
    const bool answer = result != nullptr ? call.InvokeAsBool(&exception) : (call.Invoke(&exception), true);
    if (exception != nullptr)
    {
        LogManagedException(exception, asset, text, false);
        return false;
    }
    if (result != nullptr)
        *result = answer;
    return true;
}
} // namespace

ScriptingObjectPtr MonoTileScriptHost::SharedTilemap(Tilemap& tilemap)
{
    ScriptingObjectPtr shared = GetScriptingGCHandleRecordTarget(m_SharedTilemap);
    if (shared == nullptr)
    {
        ScriptingClassPtr klass = GetTilemapScriptingClasses().iTilemap;
        ScriptingMethodPtr create = klass != nullptr ? GetScriptingMethodByName(klass, "CreateInstance") : nullptr;
        if (create == nullptr)
            return nullptr;
        ScriptingObjectPtr exception = nullptr;
        shared = InvokeScriptingMethod(create, nullptr, nullptr, &exception);
        if (shared == nullptr || exception != nullptr)
            return nullptr;
        AcquireStrongScriptingGCHandle(m_SharedTilemap, shared);
        RegisterScriptingClassesCleanup(&KeepNoState, &ForgetSharedTilemap);
    }
    // The field is written only when it is a reference that can hold the tilemap's wrapper (null
    // when the tilemap has none, so that no earlier tilemap stays in it).
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&tilemap);
    ScriptingFieldPtr field = FirstInstanceField(GetManagedObjectClass(shared));
    ScriptingClassPtr fieldClass = field != nullptr ? GetScriptingClassFromType(api.mono_field_get_type(field)) : nullptr;
    if (fieldClass != nullptr && api.mono_class_is_valuetype(fieldClass) == 0 &&
        (wrapper == nullptr || IsScriptingSubclassOf(GetManagedObjectClass(wrapper), fieldClass)))
        SetScriptingObjectReferenceField(shared, field, wrapper);
    return shared;
}

void MonoTileScriptHost::ForgetCachedState()
{
    ReleaseScriptingGCHandle(m_SharedTilemap);
}

bool MonoTileScriptHost::BeginTileCall(int32_t asset, const char* name, TileMethodSearch search, Vector3Int& position,
    Tilemap& tilemap, ManagedMethodCall& call)
{
    TileScript script;
    if (!FindTileScript(asset, script))
        return false;
    ScriptingMethodPtr method = search == kUpToTileBaseItself ? GetScriptingMethodByName(script.klass, name)
                                                               : FindTileMethod(script, name);
    if (method == nullptr)
        return false;
    call.InitForTarget(script.instance, method);
    call.AddStruct(&position);
    call.AddObject(SharedTilemap(tilemap));
    return true;
}

bool MonoTileScriptHost::RefreshTile(int32_t asset, const Vector3Int& cell, Tilemap& tilemap)
{
    // Any class up to TileBase itself: its RefreshTile refreshes the tile's own cell.
    Vector3Int position = cell;
    ManagedMethodCall call;
    return BeginTileCall(asset, "RefreshTile", kUpToTileBaseItself, position, tilemap, call) &&
           TakesTileArguments(call, nullptr) && InvokeTileCall(call, asset, "Error running RefreshTile for previous Tile ");
}

bool MonoTileScriptHost::GetTileData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, TileDataRecord& data)
{
    Vector3Int position = cell;
    ManagedTileData managed;
    ManagedMethodCall call;
    if (!BeginTileCall(asset, "GetTileData", kBelowTileBase, position, tilemap, call))
        return false;
    call.AddStruct(&managed);
    if (!TakesTileArguments(call, GetTilemapScriptingClasses().tileData) ||
        !InvokeTileCall(call, asset, "Error running GetTileData for new Tile "))
        return false;
    data.sprite = InstanceIDOf(managed.sprite);
    data.color = managed.color;
    data.transform = managed.transform;
    data.gameObject = InstanceIDOf(managed.gameObject);
    data.flags = managed.flags;
    data.colliderType = managed.colliderType;
    return true;
}

bool MonoTileScriptHost::StartUp(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, int32_t instantiatedObject)
{
    Vector3Int position = cell;
    ManagedMethodCall call;
    if (!BeginTileCall(asset, "StartUp", kBelowTileBase, position, tilemap, call))
        return false;
    Object* instantiated = instantiatedObject != 0 ? DereferencePPtr(instantiatedObject) : nullptr;
    call.AddEngineObject(instantiated != nullptr ? GetOrCreateManagedWrapper(instantiated) : nullptr);
    return TakesTileArguments(call, nullptr) && InvokeTileCall(call, asset, "Error running StartUp for Tile. ");
}

bool MonoTileScriptHost::GetTileAnimationData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap,
    TileAnimationDataRecord& data)
{
    Vector3Int position = cell;
    ManagedTileAnimationData managed;
    ManagedMethodCall call;
    if (!BeginTileCall(asset, "GetTileAnimationData", kBelowTileBase, position, tilemap, call))
        return false;
    call.AddStruct(&managed);
    bool animated = false;
    if (!TakesTileArguments(call, GetTilemapScriptingClasses().tileAnimationData) ||
        !InvokeTileCall(call, asset, "Error running GetTileAnimationData for new Tile ", &animated) || !animated)
        return false;
    const int count = GetScriptingArrayLength(managed.animatedSprites);
    if (!data.sprites.resize_uninitialized(size_t(count)))
        return false;
    for (int i = 0; i < count; ++i)
        data.sprites[size_t(i)] = InstanceIDOf(GetScriptingArrayElementObject(managed.animatedSprites, i));
    data.speed = managed.animationSpeed;
    data.startTime = managed.animationStartTime;
    return true;
}

MonoTileScriptHost& GetMonoTileScriptHost()
{
    static MonoTileScriptHost s_Host;
    return s_Host;
}
