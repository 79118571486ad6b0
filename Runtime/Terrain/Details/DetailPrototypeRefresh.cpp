// The prototype refresh: each prototype's geometry of one object (a generated quad or the prefab's
// mesh) and the texture atlas of all their textures, which the patch meshes' uvs point into.
#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"

namespace
{
// Both ways of making the atlas, on the main thread and while loading, use these same flags and
// this same size limit.
constexpr uint32_t kAtlasHideFlags = 61;
constexpr int32_t kAtlasMaxSize = 2048;
constexpr int32_t kAtlasFormat = 5;

// The id is filled in when the static object below is constructed, so ExtractPrefabMesh can pass
// an integer and never looks the text up itself.
struct DetailMaterialNames
{
    int32_t mainTexture = -1;
    DetailMaterialNames() { InternPropertyName(mainTexture, "_MainTex"); }
};
DetailMaterialNames s_DetailMaterialNames;

// The type test comes first because static_cast checks nothing. Null and objects of another class
// both come out as null, so callers have one case to handle.
Texture2D* AsDetailTexture(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(*Texture2D::GetClassTypeRecord()) ? static_cast<Texture2D*>(object)
                                                                                       : nullptr;
}

/// A prefab that cannot give a detail its mesh is named in a warning (the text before or after the
/// name, as it reads).
void WarnAboutPrototype(const GameObject* prefab, const char* before, const char* after = "")
{
    // The name goes between the two texts: "Missing renderer " with a prefab called Fern reads
    // "Missing renderer Fern", while an empty first text gives "Fern must have exactly one
    // material." With no prefab only the texts are logged, under instance id 0.
    core::string message(before);
    if (prefab != nullptr)
        message.append(prefab->GetName());
    message.append(after);
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, prefab != nullptr ? prefab->GetInstanceID() : 0);
}

void ClearPrototypeGeometry(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// N is deduced from the source array, so target size and copied length cannot disagree. The
// uninitialized resize is fine only because the copy then fills every element.
template<class T, size_t N>
void AssignArray(dynamic_array<T>& target, const T (&values)[N])
{
    target.resize_uninitialized(N);
    std::copy(values, values + N, target.begin());
}

/// The generated quad: one unit wide and high on the ground point, dark and transparent at the
/// bottom, white at the top.
void MakeQuadGeometry(DetailPrototype& prototype)
{
    // The four arrays go together by index: corners run bottom left, top left, top right, bottom
    // right, and the two triangles share the diagonal from corner 0 to corner 2. Changing the
    // corner order means changing uvs, colors and triangles too.
    static const Vector3f kPositions[4] = {{-0.5f, 0.0f, 0.0f}, {-0.5f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}};
    static const Vector2f kUVs[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    static const ColorRGBA32 kColors[4] = {{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
    static const uint16_t kTriangles[6] = {0, 1, 2, 2, 3, 0};
    AssignArray(prototype.vertices, kPositions);
    AssignArray(prototype.uvs, kUVs);
    AssignArray(prototype.colors, kColors);
    AssignArray(prototype.triangles, kTriangles);
    // A prototype that used a prefab mesh before would otherwise keep that mesh's normals beside
    // the quad's four vertices.
    prototype.normals.clear();
}

/// The prefab's single-material mesh as the prototype's geometry; null texture when its material
/// has no 2D main texture. False (with the warning) when the prefab cannot give one.
bool ExtractPrefabMesh(DetailPrototype& prototype, const GameObject& prefab, Texture2D*& texture)
{
    // Every check that can fail comes before the first write to the prototype, so a false return
    // never leaves a half-copied mesh. Keep new checks above the copying as well.
    const auto fail = [&](const char* before, const char* after = "") {
        WarnAboutPrototype(&prefab, before, after);
        return false;
    };
    const auto* renderer = static_cast<const Renderer*>(FindComponentOfType(prefab, *Renderer::GetClassTypeRecord()));
    if (renderer == nullptr)
        return fail("Missing renderer ");
    // A prototype gets one rectangle in the atlas and so can have only one texture, which a second
    // material could not share.
    if (renderer->GetMaterialCount() != 1)
        return fail("", " must have exactly one material.");
    auto* material =
        static_cast<Material*>(ResolveReferenceOfClass(renderer->GetMaterial(0), Material::GetClassTypeRecord()));
    if (material == nullptr)
        return fail("Missing material ");
    const auto* filter = static_cast<const MeshFilter*>(FindComponentOfType(prefab, *MeshFilter::GetClassTypeRecord()));
    if (filter == nullptr)
        return fail("Missing mesh filter ");
    const auto* mesh = static_cast<const Mesh*>(ResolveReferenceOfClass(filter->GetSharedMesh(), Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return fail("Missing mesh ");

    const VertexData& data = mesh->GetVertexData();
    const uint32_t count = mesh->GetVertexCount();
    // The count alone is not enough, since the copies below read the vertex data and its position
    // channel.
    if (count == 0 || data.GetDataPtr() == nullptr || !data.HasChannel(kVertexChannelVertex))
        return fail("No vertices available ");
    if (!data.HasChannel(kVertexChannelTexCoord0))
        return fail("No uvs available ");
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetAllTriangles(indices);
    // An index past the vertices would make the patch meshes read past the prototype's arrays.
    if (indices.empty() || std::any_of(indices.begin(), indices.end(), [&](uint32_t index) { return index >= count; }))
        return fail("No triangles available ");

    prototype.vertices.resize_uninitialized(count);
    mesh->GetVertices(prototype.vertices.data());
    prototype.uvs.resize_uninitialized(count);
    mesh->GetUVs(0, &prototype.uvs.data()->x, 2);
    // Colors and normals are optional in the mesh but not in the result. Without them every vertex
    // gets white and a normal of (0, 1, 0), so both arrays have as many elements as the vertices.
    if (data.HasChannel(kVertexChannelColor))
    {
        prototype.colors.resize_uninitialized(count);
        mesh->GetColors32(prototype.colors.data());
    }
    else
        prototype.colors.resize_initialized(count, ColorRGBA32(255, 255, 255, 255));
    if (data.HasChannel(kVertexChannelNormal))
    {
        prototype.normals.resize_uninitialized(count);
        // The view lays a three-float normal channel over the prototype's own array, so the copy
        // converts from the mesh's format straight into it. The array must not be resized between
        // attaching and copying, or the view would point at freed memory.
        VertexData view;
        view.AttachExternalChannel(prototype.normals.data(), count, kVertexChannelNormal, kVertexFormatFloat, 3);
        CopyVertexChannels(count, VertexChannelBit(kVertexChannelNormal), data, view);
    }
    else
        prototype.normals.resize_initialized(count, Vector3f(0.0f, 1.0f, 0.0f));
    prototype.triangles.resize_uninitialized(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        prototype.triangles[i] = uint16_t(indices[i]);
    // A missing or non-2D texture is no failure: the geometry is kept and the texture stays null.
    texture = AsDetailTexture(material->GetTexture(s_DetailMaterialNames.mainTexture));
    return true;
}

// The atlas has a single color space for all its textures, so one texture with a nonzero value
// decides it: stored values 0, 0, 1 give 1. Null entries are skipped, and an empty list gives 0.
int32_t AtlasColorSpace(Texture2D* const* textures, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetStoredColorSpace() != 0)
            return 1;
    return 0;
}

// An instance id of 0 marks an atlas packed while loading and not yet registered, which has to be
// deleted without unregistering. The pointer is taken by reference and nulled, so a second call
// does nothing.
void DeleteAtlas(Texture2D*& atlas)
{
    if (atlas == nullptr)
        return;
    if (atlas->GetInstanceID() != 0)
        DestroyObjectInstance(atlas);
    else
        DeleteObjectWithoutUnregister(atlas);
    atlas = nullptr;
}
} // namespace

DetailDatabase::~DetailDatabase()
{
    DeleteAtlas(m_Atlas);
}

// The caller provides one slot per prototype. Slot i stays null when prototype i has no texture,
// rather than being left out, because the rectangles are later matched to prototypes by the same
// index.
void DetailDatabase::ExtractPrototypeMeshes(Texture2D** textures)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        textures[i] = nullptr;
        bool built = false;
        if (prototype.usePrototypeMesh != 0)
        {
            const auto* prefab = static_cast<const GameObject*>(
                ResolveReferenceOfClass(prototype.prototype.m_InstanceID, GameObject::GetClassTypeRecord()));
            // An id of 0 means no prefab was assigned and passes silently; only a nonzero id that
            // resolves to nothing is worth a warning.
            if (prefab != nullptr)
                built = ExtractPrefabMesh(prototype, *prefab, textures[i]);
            else if (prototype.prototype.m_InstanceID != 0)
                WarnAboutPrototype(nullptr, "Missing prototype");
        }
        else if (Texture2D* texture = AsDetailTexture(
                     ResolveReferenceOfClass(prototype.prototypeTexture.m_InstanceID, Texture2D::GetClassTypeRecord())))
        {
            MakeQuadGeometry(prototype);
            textures[i] = texture;
            built = true;
        }
        if (!built)
            ClearPrototypeGeometry(prototype);
    }
}

// The order matters: geometry is extracted with the source uvs, then the rectangles are found,
// then the uvs are remapped in place. Remapping without extracting again would shrink uvs that
// already point into the atlas.
void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    dynamic_array<Texture2D*> textures(kMemTempAlloc);
    textures.resize_initialized(count, nullptr);
    ExtractPrototypeMeshes(textures.data());

    dynamic_array<Rectf> rects(kMemTempAlloc);
    if (m_Atlas != nullptr && m_Atlas->GetInstanceID() == 0)
    {
        // Packed while loading: register it and use the rectangles packed then.
        AssignNewInstanceID(m_Atlas);
        m_Atlas->SetWrapMode(1);
        // The swap leaves the member empty, so the preloaded rectangles serve one refresh only.
        // The next one finds the atlas registered and packs it again.
        rects.swap(m_PreloadedAtlasRects);
        m_PreloadedAtlasRects.shrink_to_fit();
        m_Atlas->Apply(true, false);
    }
    else
    {
        // An atlas that is already registered is repacked in place, so its object and instance id
        // stay the same.
        if (m_Atlas == nullptr)
        {
            m_Atlas = AsDetailTexture(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
            if (m_Atlas != nullptr)
            {
                m_Atlas->Reset();
                m_Atlas->ApplyLoadedState(4);
                m_Atlas->CreatePixelStorage(2, 2, kAtlasFormat, kTexCreateMipMaps, 1, -1, 0);
                m_Atlas->SetHideFlags(kAtlasHideFlags);
                m_Atlas->SetWrapMode(1);
            }
        }
        // Zero rectangles are the fallback when there is no atlas or packing fails: the remapping
        // below then moves every uv to (0, 0).
        rects.resize_initialized(count, Rectf());
        if (m_Atlas != nullptr)
        {
            m_Atlas->SetStoredColorSpace(AtlasColorSpace(textures.data(), count));
            if (!m_Atlas->PackTextures(kAtlasMaxSize, int32_t(count), textures.data(), rects.data(), 0, true, false))
                std::fill(rects.begin(), rects.end(), Rectf());
        }
    }

    // A prototype past the preloaded list keeps its own uvs.
    for (size_t i = 0; i < std::min(count, rects.size()); ++i)
    {
        // With a rectangle at x 0.5, y 0, width 0.25 and height 0.5, the uv (1, 1) becomes (0.75,
        // 0.5) and (0, 0) becomes (0.5, 0).
        const Rectf& rect = rects[i];
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
            uv = Vector2f(uv.x * rect.width + rect.x, uv.y * rect.height + rect.y);
    }
    m_PrototypesDirty.store(false, std::memory_order_relaxed);
}

void DetailDatabase::RefreshPrototypesIfDirty()
{
    // Relaxed access makes the flag itself atomic but orders no other memory, so it cannot be used
    // to hand data from one thread to another.
    if (m_PrototypesDirty.load(std::memory_order_relaxed))
        RefreshPrototypes();
}

void DetailDatabase::PrepareLoadedState()
{
    // Marked dirty whether or not the early packing works out. When that gives up, the next
    // refresh packs the atlas itself.
    m_PrototypesDirty.store(true, std::memory_order_relaxed);
    PrepareAtlasFromPreload();
}

// This is all or nothing: one texture that is not in memory ends the attempt, since the rectangles
// must match the prototypes by index. The registry lock covers just the lookups and is released
// before the packing.
void DetailDatabase::PrepareAtlasFromPreload()
{
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0)
        return;
    dynamic_array<Texture2D*> textures(kMemTempAlloc);
    textures.resize_initialized(count, nullptr);
    {
        // Only what is in memory already: the loading thread loads nothing more.
        ObjectRegistryAutoLock registryLock;
        for (size_t i = 0; i < count; ++i)
        {
            const int32_t id = m_PreloadTextureAtlasData[i].m_InstanceID;
            textures[i] = id != 0 ? AsDetailTexture(FindRegisteredObject(id)) : nullptr;
            if (textures[i] == nullptr)
                return;
        }
    }
    // A read again (the asset reloaded) replaces an atlas still waiting for the main thread.
    if (m_Atlas != nullptr && m_Atlas->GetInstanceID() == 0)
        DeleteAtlas(m_Atlas);
    // An atlas that is already registered is left alone here; RefreshPrototypes repacks it.
    if (m_Atlas != nullptr)
        return;
    Object* object = Texture2D::CreateInstance(kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return;
    object->UpdateTypeIndex();
    Texture2D* atlas = static_cast<Texture2D*>(object);
    atlas->Reset();
    atlas->ApplyLoadedStateThreaded();
    atlas->SetHideFlags(kAtlasHideFlags);
    atlas->StoreColorSpace(AtlasColorSpace(textures.data(), count));
    dynamic_array<Rectf> rects(kMemGfxThread);
    rects.resize_initialized(count, Rectf());
    // Until packing succeeds the new atlas is known only to this function, so on failure it is
    // deleted here and the members stay as they are.
    if (!atlas->PackTextures(kAtlasMaxSize, int32_t(count), textures.data(), rects.data(), 0, false, false))
    {
        DeleteObjectWithoutUnregister(atlas);
        return;
    }
    // Both members are set only after a successful pack, so an unregistered m_Atlas comes with its
    // own rectangles, which RefreshPrototypes relies on.
    m_PreloadedAtlasRects.swap(rects);
    m_Atlas = atlas;
}

// The waiting rectangles describe only the atlas being deleted, so they go with it.
void DetailDatabase::DestroyAtlas()
{
    DeleteAtlas(m_Atlas);
    m_PreloadedAtlasRects.clear();
    m_PreloadedAtlasRects.shrink_to_fit();
}

// An atlas still waiting for registration is reported as null. RefreshPrototypes has to run first
// to give it an instance id.
Texture2D* DetailDatabase::GetAtlas() const
{
    return m_Atlas != nullptr && m_Atlas->GetInstanceID() != 0 ? m_Atlas : nullptr;
}
