/*
 * Keeps a billboard's size, image rectangles and shape in a reference-counted data block that
 * others can hold through GetSharedData. Code that changes the block first goes through
 * MakeBillboardAssetDataUnique. Size changes and loaded state are announced to listeners, which
 * sit in a circular list anchored in the asset, and destruction is announced before the block is
 * released. The same block feeds the shader properties, the bounds and the serialized form.
 */
#include "Runtime/Rendering/Billboards/BillboardAsset.h"

#include <cstring>
#include <numbers>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(BillboardAsset, 226)

namespace
{
// Stored data of version 1 has an extra array of rotation flags, which Transfer reads and folds
// into the rectangles.
constexpr int32_t kBillboardAssetVersion = 2;
/// What type trees add to the element node of the rectangle and vertex arrays.
constexpr uint32_t kBillboardVectorNodeFlag = 0x200000;

struct BillboardMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};

// Replaces the whole array. A zero or negative count empties it without reading values, which may
// then be null. The resize leaves the elements unset, so the copy must fill all of them; being a
// memcpy, it suits only trivially copyable types.
template<class T>
void ReplaceBillboardArray(dynamic_array<T>& array, const T* values, int32_t count)
{
    const size_t n = count > 0 ? size_t(count) : 0;
    array.resize_uninitialized(n);
    if (n != 0)
        std::memcpy(array.data(), values, n * sizeof(T));
}

// Clearing alone could keep the capacity; shrinking afterwards gives the memory back.
template<class T>
void FreeBillboardArray(dynamic_array<T>& array)
{
    array.clear();
    array.shrink_to_fit();
}

/// The element node of the array field just described gets the vector flag, set once its
/// components are described so that they do not inherit it.
void FlagBillboardArrayElement(TypeTreeBuildTransfer& transfer)
{
    // The last child of the current node is the field described most recently, so this must be
    // called straight after the Transfer of the array.
    const TypeTreeIterator field = transfer.GetCurrentNode().FirstChild().LastSibling();
    const TypeTreeIterator element = field.ContainerElement();
    if (!element.IsNull())
        transfer.GetTree()->GetNode(element).m_MetaFlag |= kBillboardVectorNodeFlag;
}
} // namespace

// Joins the neighbours to each other and then nulls both pointers. A node that is not linked is
// left alone, so callers need not check first.
void BillboardAssetListenerNode::Unlink()
{
    if (!IsLinked())
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

BillboardAsset::BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Data(BillboardAssetData::Create(label))
{
    // An empty list is the anchor pointing at itself. Nodes therefore always have two neighbours
    // while linked, and neither insertion nor removal needs a special case for the ends.
    m_Listeners.previous = m_Listeners.next = &m_Listeners;
    Reset();
}

BillboardAsset::~BillboardAsset()
{
    // Normally ReleaseBeforeDestroy dropped it already.
    if (m_Data != nullptr)
        m_Data->Release();
}

BillboardAsset* BillboardAsset::Create()
{
    return static_cast<BillboardAsset*>(CreateObjectOfType(GetClassTypeRecord()));
}

template<class Notify>
void BillboardAsset::NotifyListeners(Notify notify)
{
    // A listener may leave the list while it is told: the next one is taken first.
    for (BillboardAssetListenerNode* node = m_Listeners.next; node != &m_Listeners;)
    {
        BillboardAssetListenerNode* next = node->next;
        notify(*node->listener);
        node = next;
    }
}

void BillboardAsset::ReleaseBeforeDestroy()
{
    // Listeners are told while the data block is still held. Nodes that remain linked afterwards
    // are detached, so none keeps pointing at the anchor inside a dead asset. Each Unlink moves
    // the anchor's next pointer on, which ends the loop.
    NotifyListeners([](BillboardAssetListener& listener) { listener.OnAssetDestroyed(); });
    while (m_Listeners.next != &m_Listeners)
        m_Listeners.next->Unlink();
    if (m_Data != nullptr)
    {
        m_Data->Release();
        // The null tells the destructor that this reference is already given up; without it the
        // block would be released twice.
        m_Data = nullptr;
    }
    NamedObject::ReleaseBeforeDestroy();
}

void BillboardAsset::ApplyLoadedState(int32_t mode)
{
    // The base class goes first, so listeners hear of the change only once its part is done.
    NamedObject::ApplyLoadedState(mode);
    NotifyListeners([](BillboardAssetListener& listener) { listener.OnAssetChanged(); });
}

void BillboardAsset::Reset()
{
    NamedObject::Reset();
    BillboardAssetData& data = MakeBillboardAssetDataUnique(m_Data);
    data.width = data.height = data.bottom = 0.0f;
    FreeBillboardArray(data.imageTexCoords);
    FreeBillboardArray(data.vertices);
    FreeBillboardArray(data.indices);
}

// Shared by the three size setters, which pass the member to write. Setting the value already held
// returns early: no unique block is requested and no listener is called.
void BillboardAsset::SetSize(float BillboardAssetData::*field, float value)
{
    if (m_Data->*field == value)
        return;
    MakeBillboardAssetDataUnique(m_Data).*field = value;
    NotifyListeners([](BillboardAssetListener& listener) { listener.OnAssetChanged(); });
}

void BillboardAsset::SetWidth(float value)
{
    SetSize(&BillboardAssetData::width, value);
}

void BillboardAsset::SetHeight(float value)
{
    SetSize(&BillboardAssetData::height, value);
}

void BillboardAsset::SetBottom(float value)
{
    SetSize(&BillboardAssetData::bottom, value);
}

void BillboardAsset::SetImageTexCoords(const Vector4f* values, int32_t count)
{
    ReplaceBillboardArray(MakeBillboardAssetDataUnique(m_Data).imageTexCoords, values, count);
}

void BillboardAsset::SetVertices(const Vector2f* values, int32_t count)
{
    ReplaceBillboardArray(MakeBillboardAssetDataUnique(m_Data).vertices, values, count);
}

void BillboardAsset::SetIndices(const uint16_t* values, int32_t count)
{
    ReplaceBillboardArray(MakeBillboardAssetDataUnique(m_Data).indices, values, count);
}

// Retains on behalf of the caller, who owns that reference and has to release it.
BillboardAssetData* BillboardAsset::GetSharedData() const
{
    m_Data->Retain();
    return m_Data;
}

AABB BillboardAsset::GetBounds() const
{
    const BillboardAssetData& data = *m_Data;
    // Centre and half sizes. Width 2, height 4 and bottom -1 give centre y = 1 and half sizes (1,
    // 2, 1), so y runs from -1 to 3. The width also serves as depth, which leaves room for the
    // billboard to turn about the vertical axis.
    return AABB(Vector3f(0.0f, data.bottom + data.height * 0.5f, 0.0f),
        Vector3f(data.width * 0.5f, data.height * 0.5f, data.width * 0.5f));
}

void BillboardAsset::AddListener(BillboardAssetListenerNode& node)
{
    // A node that is already linked is taken out first, so adding it again moves it to the end and
    // never links it twice.
    node.Unlink();
    node.previous = m_Listeners.previous;
    node.next = &m_Listeners;
    m_Listeners.previous->next = &node;
    m_Listeners.previous = &node;
}

void BillboardAsset::MakeMaterialProperties(ShaderParameterSheet& sheet, const Matrix4x4f& worldToCamera,
    const Vector3f& cameraPosition) const
{
    // The sheet is emptied first and hashed last, after all the values are in; a property set
    // after the hash would not be covered by it.
    sheet.Clear(true);
    SetBillboardAssetProperties(sheet, *m_Data);
    const BillboardCameraBasis basis = ComputeBillboardCameraBasis(worldToCamera);
    const BillboardPropertyNames& names = GetBillboardPropertyNames();
    sheet.SetVector(names.tangent, Vector4f(basis.tangent.x, basis.tangent.y, basis.tangent.z, 0.0f));
    sheet.SetVector(names.normal, Vector4f(basis.normal.x, basis.normal.y, basis.normal.z, 0.0f));
    sheet.SetVector(names.cameraParams, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, basis.angle));
    sheet.ComputeHash();
}

void SetBillboardAssetProperties(ShaderParameterSheet& sheet, const BillboardAssetData& data)
{
    const BillboardPropertyNames& names = GetBillboardPropertyNames();
    const size_t images = data.imageTexCoords.size();
    sheet.Reserve(uint32_t(images + 2));
    const float count = float(images);
    // Images per radian of heading: the shader picks image floor(angle x this).
    const float perRadian = images != 0 ? 1.0f / (2.0f * std::numbers::pi_v<float> / count) : 0.0f;
    // With 8 images the second component is 8 / (2 x pi), about 1.273, so a heading of 2 radians
    // gives 2.546 and picks image 2. Without images both components are 0.
    sheet.SetVector(names.info, Vector4f(count, perRadian, 0.0f, 0.0f));
    sheet.SetVector(names.size, Vector4f(data.width, data.height, data.bottom, 0.0f));
    sheet.AddArrayProperty(names.imageTexCoords, kShaderParamVector, data.imageTexCoords.data(), images);
}

// Must run right after imageTexCoords is read, because it edits those rectangles in place. It
// writes to m_Data directly and relies on Transfer having made the block unique.
template<class TransferFunction>
void BillboardAsset::TransferOldRotatedImages(TransferFunction& transfer)
{
    // Version 1 said "stored rotated" in a byte per image; now a negated z and w say it.
    dynamic_array<uint8_t> rotated(kMemTempAlloc);
    transfer.Transfer(rotated, "rotated");
    dynamic_array<Vector4f>& images = m_Data->imageTexCoords;
    // The two stored arrays can differ in length, so only the common part is visited: flags {0, 1,
    // 1} with two images negate image 1 alone, and the third flag is ignored.
    const size_t covered = rotated.size() < images.size() ? rotated.size() : images.size();
    for (size_t i = 0; i < covered; ++i)
        if (rotated[i] != 0)
        {
            images[i].z = -images[i].z;
            images[i].w = -images[i].w;
        }
}

// The order of the calls is the stored layout, so moving one changes the format. Reading, writing,
// type tree building and reference remapping all go through this one body.
template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kBillboardAssetVersion);
    // The data block holds no object references, so a remap skips it and visits just the material.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        // Only reading changes the block; the other kinds use it as it is, shared or not.
        if constexpr (TransferFunction::kIsReading)
            MakeBillboardAssetDataUnique(m_Data);
        BillboardAssetData& data = *m_Data;
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.bottom, "bottom");
        transfer.Transfer(data.height, "height");
        transfer.Transfer(data.imageTexCoords, "imageTexCoords");
        if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
            FlagBillboardArrayElement(transfer);
        transfer.Align();
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            // The old flags lie between the rectangles and the vertices, so they have to be
            // consumed here even if no image is rotated.
            if (transfer.IsVersionAtMost(1))
                TransferOldRotatedImages(transfer);
        }
        transfer.Transfer(data.vertices, "vertices");
        if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
            FlagBillboardArrayElement(transfer);
        transfer.Align();
        transfer.Transfer(data.indices, "indices");
        // Indices take two bytes each, so 3 of them end after 6 bytes; aligning puts the material
        // that follows back on a boundary.
        transfer.Align();
    }
    StoredReference<BillboardMaterialReferenceNames> material;
    // Starts from the current ID, so a write stores it. The member is assigned only if a read
    // found the field or a remap writes back; otherwise the old material stays.
    material.m_InstanceID = m_Material;
    transfer.Transfer(material, "material");
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            m_Material = material.m_InstanceID;
    }
    else if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        if (transfer.IsWriteBack())
            m_Material = material.m_InstanceID;
    }
}

// Stays below the template bodies above, which must be visible where they are instantiated.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(BillboardAsset)
