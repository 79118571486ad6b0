// The internal calls of BillboardAsset and BillboardRenderer, over the billboard assets' services
// (the subsystem that owns the asset installs them; without it no asset is ever made, so every
// asset call finds no native object). The array setters check their argument before the receiver;
// the list bindings check the list before it. A list hands over at most the elements its backing
// array holds, whatever count it claims.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/BillboardAssetServices.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

namespace
{
// Carries billboard data between managed objects and the callable entries of the installed
// services table. Single values pass straight through, while the texture coordinates, vertices and
// indices share four templates that read to a new array, read into a list, or set from either.
// BillboardArray<T> tells those templates which entries, managed class and parameter name belong
// to an element type. Asset calls other than creation resolve their receiver through
// BillboardAssetOrRaise; the two renderer calls resolve the renderer themselves and treat a
// missing table as nothing to do. Copies move whole elements, so the native sizes asserted here
// must hold.
static_assert(sizeof(Vector4f) == 16 && sizeof(Vector2f) == 8, "billboard arrays cross as 16- and 8-byte elements");

/// The asset behind the receiver and the services that own it; NullReferenceException when there
/// is none (no asset can exist while no services are installed).
struct BillboardReceiver
{
    // Typed as the base Object because the concrete asset class is not named here; the asset's
    // contents are reached through the services' entries.
    Object& asset;
    // Both members are borrowed references, so a receiver is meant for the length of one call and
    // is resolved again after anything that allocates.
    const BillboardAssetServices& services;
};

// Resolves the wrapper before looking at the services. Only the table itself is tested: the
// callers invoke its entries directly, so an installed table has to supply each entry they use.
BillboardReceiver BillboardAssetOrRaise(ScriptingObjectPtr self)
{
    Object& asset = NativeOrRaise<Object>(self);
    const BillboardAssetServices* services = GetBillboardAssetServices();
    if (services == nullptr)
        RaiseNullReferenceException();
    return {asset, *services};
}

// Creation that cannot go ahead ends quietly: with no table, no create entry or no asset returned,
// the managed object is left unlinked and no exception is raised here. Later calls on it fail when
// they resolve their receiver.
void BillboardAsset_Internal_Create_Binding(ScriptingObjectPtr managed)
{
    const BillboardAssetServices* services = GetBillboardAssetServices();
    if (services == nullptr || services->create == nullptr)
        return;
    Object* asset = services->create(kMemBaseObject);
    if (asset == nullptr)
        return;
    asset->Reset();
    asset->ApplyLoadedState(4);
    // Linked only once its loaded state is applied.
    CreateManagedWrapperOfClass(managed, asset);
}

float BillboardAsset_get_width_Binding(ScriptingObjectPtr self)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    return receiver.services.getWidth(receiver.asset);
}

// The value is handed on unchanged, negative numbers and NaN included, so any limit on it belongs
// to the service. The height and bottom setters work the same way.
void BillboardAsset_set_width_Binding(ScriptingObjectPtr self, float value)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    receiver.services.setWidth(receiver.asset, value);
}

float BillboardAsset_get_height_Binding(ScriptingObjectPtr self)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    return receiver.services.getHeight(receiver.asset);
}

void BillboardAsset_set_height_Binding(ScriptingObjectPtr self, float value)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    receiver.services.setHeight(receiver.asset, value);
}

float BillboardAsset_get_bottom_Binding(ScriptingObjectPtr self)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    return receiver.services.getBottom(receiver.asset);
}

void BillboardAsset_set_bottom_Binding(ScriptingObjectPtr self, float value)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    receiver.services.setBottom(receiver.asset, value);
}

// The getter reports its count through the second argument and the returned pointer is dropped, so
// nothing is copied or allocated to learn the count.
int32_t BillboardAsset_get_imageCount_Binding(ScriptingObjectPtr self)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    int32_t count = 0;
    receiver.services.getImageTexCoords(receiver.asset, count);
    return count;
}

int32_t BillboardAsset_get_vertexCount_Binding(ScriptingObjectPtr self)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    int32_t count = 0;
    receiver.services.getVertices(receiver.asset, count);
    return count;
}

// Counts single 16-bit elements, not groups of them: two triangles listed as six indices give 6.
int32_t BillboardAsset_get_indexCount_Binding(ScriptingObjectPtr self)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    int32_t count = 0;
    receiver.services.getIndices(receiver.asset, count);
    return count;
}

// The service deals in instance IDs rather than pointers, so the wrapper is looked up from the ID
// on each read.
ScriptingObjectPtr BillboardAsset_get_material_Binding(ScriptingObjectPtr self)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    return GetManagedWrapperForInstanceID(receiver.services.getMaterial(receiver.asset));
}

void BillboardAsset_set_material_Binding(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    receiver.services.setMaterial(receiver.asset, GetInstanceIDOfWrapper(material));
}

/// The three arrays, by their element type.
template<class T>
struct BillboardArray;

// The general template has no body, so using the array helpers with an element type that lacks a
// specialisation fails to compile.
template<>
struct BillboardArray<Vector4f>
{
    // The name reported when a script passes null, so it should match the managed parameter's
    // name.
    static constexpr const char* kParameter = "imageTexCoords";
    static ScriptingClassPtr ElementClass() { return GetCoreScriptingClasses().Class(kCoreRowVector4); }
    static const Vector4f* Get(const BillboardReceiver& r, int32_t& count) { return r.services.getImageTexCoords(r.asset, count); }
    static void Set(const BillboardReceiver& r, const Vector4f* values, int32_t count)
    {
        r.services.setImageTexCoords(r.asset, values, count);
    }
};

template<>
struct BillboardArray<Vector2f>
{
    static constexpr const char* kParameter = "vertices";
    static ScriptingClassPtr ElementClass() { return GetCoreScriptingClasses().Class(kCoreRowVector2); }
    static const Vector2f* Get(const BillboardReceiver& r, int32_t& count) { return r.services.getVertices(r.asset, count); }
    static void Set(const BillboardReceiver& r, const Vector2f* values, int32_t count) { r.services.setVertices(r.asset, values, count); }
};

// The elements are unsigned 16-bit, so an index can name vertices 0 to 65535.
template<>
struct BillboardArray<uint16_t>
{
    static constexpr const char* kParameter = "indices";
    static ScriptingClassPtr ElementClass() { return GetCommonScriptingClasses().uInt16; }
    static const uint16_t* Get(const BillboardReceiver& r, int32_t& count) { return r.services.getIndices(r.asset, count); }
    static void Set(const BillboardReceiver& r, const uint16_t* values, int32_t count) { r.services.setIndices(r.asset, values, count); }
};

// Reads the asset twice: once for the length to allocate, then again for the data to copy. A
// pointer from the first read is not kept, because the allocation lies between the two.
template<class T>
ScriptingArrayPtr BillboardGetArray(ScriptingObjectPtr self)
{
    int32_t count = 0;
    BillboardArray<T>::Get(BillboardAssetOrRaise(self), count);
    // The array first: allocating may collect, and the record's storage is read only afterwards.
    ScriptingArrayPtr array = NewScriptingArray(BillboardArray<T>::ElementClass(), sizeof(T), uint32_t(count > 0 ? count : 0));
    int32_t now = 0;
    const T* values = BillboardArray<T>::Get(BillboardAssetOrRaise(self), now);
    // The smaller count bounds both sides of the copy. With 8 elements at first and 6 now, six are
    // copied and the last two stay as allocated; with 10 now, eight are copied and the array is
    // not overrun.
    const int32_t copied = now < count ? now : count;
    // Skips the copy when there is nothing to read, so neither a null source nor the address of
    // element 0 in an empty array is used.
    if (copied > 0 && values != nullptr)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(T)), values, size_t(copied) * sizeof(T));
    return array;
}

// Fills a list the caller supplies, in the same two reads as BillboardGetArray, because making
// room in the list may allocate. A null list is reported before the asset is resolved.
template<class T>
void BillboardFillList(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    RaiseArgumentNullIfNull(list, BillboardArray<T>::kParameter);
    int32_t count = 0;
    BillboardArray<T>::Get(BillboardAssetOrRaise(self), count);
    // A negative count becomes 0 before the conversion; cast directly, -1 would ask for 4294967295
    // elements.
    const uint32_t n = uint32_t(count > 0 ? count : 0);
    // Replaces a backing array shorter than n (which allocates), then writes from index 0.
    const ManagedListFill fill(list, BillboardArray<T>::ElementClass(), sizeof(T), n);
    if (!fill.IsValid())
        return;
    int32_t now = 0;
    const T* values = BillboardArray<T>::Get(BillboardAssetOrRaise(self), now);
    // Limits the copy to the room made for n. If n is 8 and the second read reports 6, six
    // elements are written; if it reports 10, eight are.
    const uint32_t copied = now >= 0 && uint32_t(now) < n ? uint32_t(now) : n;
    for (uint32_t i = 0; i < copied; ++i)
        std::memcpy(fill.ElementPtr(i), &values[i], sizeof(T));
    // Takes the number written rather than n, since the second read may have found fewer elements
    // than room was made for.
    fill.Finish(copied);
}

// Checks for a null array, then resolves the asset, then takes the elements. A call with both a
// null array and a missing asset therefore reports the array.
template<class T>
void BillboardSetArray(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    RaiseArgumentNullIfNull(values, BillboardArray<T>::kParameter);
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    int32_t count = 0;
    const T* elements = ScriptingArrayElements<T>(values, count);
    // An empty array is not turned away, so the service is still called. Nothing here keeps the
    // managed array alive or in place afterwards, so a service that needs the values later has to
    // copy them.
    BillboardArray<T>::Set(receiver, elements, count);
}

// The list is unpacked before the asset is resolved, so a bad list is reported first. The same
// parameter name serves as in the array form.
template<class T>
void BillboardSetList(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    int32_t count = 0;
    const T* elements = ScriptingListElementsOrRaise<T>(list, BillboardArray<T>::kParameter, count);
    BillboardArray<T>::Set(BillboardAssetOrRaise(self), elements, count);
}

// Each call copies into a new array, so changing the result does not alter the asset until it is
// passed back to the setter.
ScriptingArrayPtr BillboardAsset_GetImageTexCoords_Binding(ScriptingObjectPtr self) { return BillboardGetArray<Vector4f>(self); }
// Suits repeated reads: a list whose backing array is already long enough is refilled without
// replacing that array.
void BillboardAsset_GetImageTexCoordsInternal_Binding(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardFillList<Vector4f>(self, list);
}
void BillboardAsset_SetImageTexCoords_Binding(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    BillboardSetArray<Vector4f>(self, values);
}
void BillboardAsset_SetImageTexCoordsInternalList_Binding(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardSetList<Vector4f>(self, list);
}

ScriptingArrayPtr BillboardAsset_GetVertices_Binding(ScriptingObjectPtr self) { return BillboardGetArray<Vector2f>(self); }
void BillboardAsset_GetVerticesInternal_Binding(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardFillList<Vector2f>(self, list);
}
void BillboardAsset_SetVertices_Binding(ScriptingObjectPtr self, ScriptingArrayPtr values) { BillboardSetArray<Vector2f>(self, values); }
void BillboardAsset_SetVerticesInternalList_Binding(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardSetList<Vector2f>(self, list);
}

ScriptingArrayPtr BillboardAsset_GetIndices_Binding(ScriptingObjectPtr self) { return BillboardGetArray<uint16_t>(self); }
void BillboardAsset_GetIndicesInternal_Binding(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardFillList<uint16_t>(self, list);
}
void BillboardAsset_SetIndices_Binding(ScriptingObjectPtr self, ScriptingArrayPtr values) { BillboardSetArray<uint16_t>(self, values); }
void BillboardAsset_SetIndicesInternalList_Binding(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    BillboardSetList<uint16_t>(self, list);
}

void BillboardAsset_MakeMaterialProperties_Binding(ScriptingObjectPtr self, ScriptingObjectPtr properties, ScriptingObjectPtr camera)
{
    // Asset, property sheet and camera are resolved in that order before the service runs, so a
    // missing one raises while the sheet is still untouched by this call.
    const BillboardReceiver receiver = BillboardAssetOrRaise(self);
    // The block owns a plain sheet: a missing one is reported as such.
    ShaderParameterSheet& sheet = NativeRefOrRaise<ShaderParameterSheet>(properties);
    const Camera& view = NativeOrRaise<Camera>(camera);
    receiver.services.makeMaterialProperties(receiver.asset, sheet, view);
}

ScriptingObjectPtr BillboardRenderer_get_billboard_Binding(ScriptingObjectPtr self)
{
    const BillboardRenderer& renderer = NativeOrRaise<BillboardRenderer>(self);
    const BillboardAssetServices* services = GetBillboardAssetServices();
    // The renderer is already resolved, so a missing renderer raises even without services, while
    // a valid one without services simply has no billboard.
    if (services == nullptr)
        return nullptr;
    return GetManagedWrapperForInstanceID(services->getRendererBillboard(renderer));
}

void BillboardRenderer_set_billboard_Binding(ScriptingObjectPtr self, ScriptingObjectPtr asset)
{
    BillboardRenderer& renderer = NativeOrRaise<BillboardRenderer>(self);
    const BillboardAssetServices* services = GetBillboardAssetServices();
    // Without services the assignment is dropped without an exception, and the getter goes on
    // returning null.
    if (services == nullptr)
        return;
    // Hands over the asset's instance ID, the same form that the getter turns back into a wrapper.
    services->setRendererBillboard(renderer, GetInstanceIDOfWrapper(asset));
}
} // namespace

#include "BillboardBindings.gen.h"
