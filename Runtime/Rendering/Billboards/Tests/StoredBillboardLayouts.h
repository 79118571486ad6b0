#pragma once
// A billboard asset as version 1 stored it: a "rotated" byte per image after the rectangles, in
// place of negated z and w. The asset tests and the billboard asset read fuzz target (its seeds)
// write old data with it; only the type-checked read takes this form.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"

struct StoredBillboardMaterialNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};

struct StoredBillboardAssetVersion1
{
    core::string name;
    float width = 0.0f;
    float bottom = 0.0f;
    float height = 0.0f;
    dynamic_array<Vector4f> imageTexCoords{kMemTempAlloc};
    dynamic_array<uint8_t> rotated{kMemTempAlloc};
    dynamic_array<Vector2f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    StoredReference<StoredBillboardMaterialNames> material;

    static const char* GetTypeString() { return "BillboardAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "width");
        transfer.Transfer(bottom, "bottom");
        transfer.Transfer(height, "height");
        transfer.Transfer(imageTexCoords, "imageTexCoords");
        transfer.Align();
        transfer.Transfer(rotated, "rotated");
        transfer.Align();
        transfer.Transfer(vertices, "vertices");
        transfer.Align();
        transfer.Transfer(indices, "indices");
        transfer.Align();
        transfer.Transfer(material, "material");
    }
};

/// A two-image quad of version 1 whose rotated bytes say (1, 0, 1): one more byte than images.
inline StoredBillboardAssetVersion1 StoredRotatedQuadVersion1()
{
    StoredBillboardAssetVersion1 asset;
    asset.name = "OldTree";
    asset.width = 2.0f;
    asset.bottom = -0.5f;
    asset.height = 3.0f;
    asset.imageTexCoords.push_back(Vector4f(0.0f, 0.0f, 0.5f, 0.25f));
    asset.imageTexCoords.push_back(Vector4f(0.5f, 0.0f, 0.5f, 0.25f));
    for (uint8_t flag : {1, 0, 1})
        asset.rotated.push_back(flag);
    for (const Vector2f& v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)})
        asset.vertices.push_back(v);
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        asset.indices.push_back(i);
    return asset;
}
