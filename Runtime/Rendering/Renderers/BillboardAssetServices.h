#pragma once
// Seam: what the billboard bindings ask of billboard assets, which belong to the line, trail and
// billboard renderers' subsystem: making a new asset, its record (width, height, bottom and the
// three arrays, copy-on-write between copies of the asset), its material reference, its shader
// properties for a camera, and the asset reference of a billboard renderer. That subsystem
// installs its services at runtime initialisation (Rendering/Billboards/BillboardAssetSeam.cpp);
// without them no asset can be made, so a script's new asset stays without a native object, and a
// renderer names no asset.
//
// Services shape: the installer keeps the struct alive while it is installed. Main thread.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class Camera;
class Object;
class ShaderParameterSheet;
class BillboardRenderer;
struct Vector2f;
struct Vector4f;

/// An installer sets every member.
struct BillboardAssetServices
{
    /// A new asset of the asset class, allocated under `label` with a fresh, empty record (width,
    /// height and bottom 0, no images, vertices or indices) and no material, with its instance ID;
    /// the caller resets it, applies its loaded state and links its wrapper. Null when refused.
    Object* (*create)(MemLabelIdentifier label) = nullptr;

    float (*getWidth)(const Object& asset) = nullptr;
    float (*getHeight)(const Object& asset) = nullptr;
    float (*getBottom)(const Object& asset) = nullptr;
    /// Nothing when the value is unchanged (NaN counting as a change); otherwise the record is
    /// copied first when another asset shares it.
    void (*setWidth)(Object& asset, float value) = nullptr;
    void (*setHeight)(Object& asset, float value) = nullptr;
    void (*setBottom)(Object& asset, float value) = nullptr;

    /// The record's arrays in place, valid until the asset next changes; `count` receives the
    /// element count (16, 8 and 2 bytes an element).
    const Vector4f* (*getImageTexCoords)(const Object& asset, int32_t& count) = nullptr;
    const Vector2f* (*getVertices)(const Object& asset, int32_t& count) = nullptr;
    const uint16_t* (*getIndices)(const Object& asset, int32_t& count) = nullptr;
    /// Replace an array by the `count` given elements (copy-on-write first); `values` may be null
    /// when `count` is 0.
    void (*setImageTexCoords)(Object& asset, const Vector4f* values, int32_t count) = nullptr;
    void (*setVertices)(Object& asset, const Vector2f* values, int32_t count) = nullptr;
    void (*setIndices)(Object& asset, const uint16_t* values, int32_t count) = nullptr;

    /// The material reference as an instance ID (0 for none); storing it notifies nobody.
    int32_t (*getMaterial)(const Object& asset) = nullptr;
    void (*setMaterial)(Object& asset, int32_t materialInstanceID) = nullptr;

    /// Clears the sheet and fills it with the billboard's shader properties for the camera.
    void (*makeMaterialProperties)(const Object& asset, ShaderParameterSheet& sheet, const Camera& camera) = nullptr;

    /// The renderer's asset reference as an instance ID (0 for none), and storing one: the
    /// renderer updates itself only when the reference changes.
    int32_t (*getRendererBillboard)(const BillboardRenderer& renderer) = nullptr;
    void (*setRendererBillboard)(BillboardRenderer& renderer, int32_t assetInstanceID) = nullptr;
};

/// Installs the services (null puts the default back). Main thread, start-up and shut-down.
void SetBillboardAssetServices(const BillboardAssetServices* services);
/// The installed services, or null while there are no billboard assets. Any thread.
const BillboardAssetServices* GetBillboardAssetServices();
