// The billboard subsystem's answers to the billboard bindings, installed when the runtime starts.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/BillboardAssetServices.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"

namespace
{
// The cast is unchecked: the bindings pass a plain Object, and the caller must already know that
// it is a BillboardAsset.
BillboardAsset& AsBillboardAsset(Object& object)
{
    return static_cast<BillboardAsset&>(object);
}

const BillboardAsset& AsBillboardAsset(const Object& object)
{
    return static_cast<const BillboardAsset&>(object);
}

// Creates the asset through the object registry under the label the binding passes in, whereas
// BillboardAsset::Create takes no label.
Object* CreateBillboardAssetForScript(MemLabelIdentifier label)
{
    const TypeRecord* type = BillboardAsset::GetClassTypeRecord();
    return CreateObjectOfType(type, type, 0, label, kCreateObjectDefault);
}

// Hands out the array's own storage and writes its length to `count`; nothing is copied. The
// pointer holds only until the asset next changes, since a setter may replace the block or resize
// the array.
template<class T>
const T* BillboardArray(const dynamic_array<T>& array, int32_t& count)
{
    count = int32_t(array.size());
    return array.data();
}

// Reads the view matrix and position from the camera and lets the asset fill the sheet, which is
// cleared first, so whatever the caller had stored in it is lost.
void MakeBillboardMaterialProperties(const Object& asset, ShaderParameterSheet& sheet, const Camera& camera)
{
    // The camera recomputes a stale matrix on demand; that is all the cast allows.
    Camera& view = const_cast<Camera&>(camera);
    AsBillboardAsset(asset).MakeMaterialProperties(sheet, view.GetWorldToCameraMatrix(), view.GetPosition());
}

// Builds the table of entry points by value. None of the lambdas captures anything, so the table
// depends on no asset, renderer or other state.
BillboardAssetServices MakeBillboardAssetServices()
{
    BillboardAssetServices services;
    services.create = &CreateBillboardAssetForScript;
    services.getWidth = [](const Object& asset) { return AsBillboardAsset(asset).GetWidth(); };
    services.getHeight = [](const Object& asset) { return AsBillboardAsset(asset).GetHeight(); };
    services.getBottom = [](const Object& asset) { return AsBillboardAsset(asset).GetBottom(); };
    // The size setters go through the asset's own, so an unchanged value does nothing and a
    // changed one reaches the listeners.
    services.setWidth = [](Object& asset, float value) { AsBillboardAsset(asset).SetWidth(value); };
    services.setHeight = [](Object& asset, float value) { AsBillboardAsset(asset).SetHeight(value); };
    services.setBottom = [](Object& asset, float value) { AsBillboardAsset(asset).SetBottom(value); };
    services.getImageTexCoords = [](const Object& asset, int32_t& count)
    { return BillboardArray(AsBillboardAsset(asset).GetData().imageTexCoords, count); };
    services.getVertices = [](const Object& asset, int32_t& count)
    { return BillboardArray(AsBillboardAsset(asset).GetData().vertices, count); };
    services.getIndices = [](const Object& asset, int32_t& count)
    { return BillboardArray(AsBillboardAsset(asset).GetData().indices, count); };
    // Unlike the sizes, the arrays are replaced without telling any listener.
    services.setImageTexCoords = [](Object& asset, const Vector4f* values, int32_t count)
    { AsBillboardAsset(asset).SetImageTexCoords(values, count); };
    services.setVertices = [](Object& asset, const Vector2f* values, int32_t count)
    { AsBillboardAsset(asset).SetVertices(values, count); };
    services.setIndices = [](Object& asset, const uint16_t* values, int32_t count)
    { AsBillboardAsset(asset).SetIndices(values, count); };
    services.getMaterial = [](const Object& asset) { return AsBillboardAsset(asset).GetMaterial(); };
    services.setMaterial = [](Object& asset, int32_t material) { AsBillboardAsset(asset).SetMaterial(material); };
    services.makeMaterialProperties = &MakeBillboardMaterialProperties;
    // The renderer entries name the billboard by an int32_t, not by an Object reference as the
    // asset entries do.
    services.getRendererBillboard = [](const BillboardRenderer& renderer) { return renderer.GetBillboard(); };
    services.setRendererBillboard = [](BillboardRenderer& renderer, int32_t asset) { renderer.SetBillboard(asset); };
    return services;
}

// Needs static lifetime, because the installed pointer refers to it until clean-up. It stands
// before the registration, as statics of one file are initialised in order of declaration.
const BillboardAssetServices s_BillboardAssetServices = MakeBillboardAssetServices();

// The first callback installs the table, the second takes it away again at clean-up.
RegisterRuntimeInitializeAndCleanup s_BillboardAssetServicesInstallation(
    [](void*) { SetBillboardAssetServices(&s_BillboardAssetServices); },
    [](void*) { SetBillboardAssetServices(nullptr); }, 0, nullptr);
} // namespace
