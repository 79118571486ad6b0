#pragma once
// The one registry of every skinned renderer in the scene. Per renderer it keeps a slot with a few
// state bits and a cached SkinnedHierarchyRecord: where the renderer's root and bones sit in one
// transform hierarchy, as a parent-first node list, so bone matrices and bounds come from the
// hierarchy's local poses in one forward pass. It is the skinned renderer type of the renderer
// update manager (refreshing world matrices, bounds and previous-frame state in jobs), answers
// bone and skin matrices, and picks the visible renderers to skin.
//
// Every operation below is static and works on the global system; the state operations do
// nothing without it or for a renderer that has no slot (AddRenderer aside), and the matrix
// operations fall back to reading Transforms. Main thread, except the update jobs (which only
// read the system) and the matrix operations on renderers whose record the caller keeps still.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Matrix4x4f;
class SkinnedMeshRenderer;
struct AABB;
struct SkinnedHierarchyRecord;

class SkinnedMeshUpdateSystem
{
public:
    /// Creates the global system, installs the type-2 pre-update and update callbacks on the
    /// renderer update manager and registers the two hierarchy-change systems.
    static void Initialize();
    /// Unregisters the hierarchy-change systems and frees the system with every record.
    static void Cleanup();
    /// The global system, or null before Initialize and after Cleanup.
    static SkinnedMeshUpdateSystem* Get();

    // Renderer state.

    /// Takes a slot (stale, without a record) and stores it in the renderer.
    static void AddRenderer(SkinnedMeshRenderer& renderer);
    /// Drops the record, frees the slot and clears the renderer's slot index.
    static void RemoveRenderer(SkinnedMeshRenderer& renderer);
    static void SetRendererVisible(SkinnedMeshRenderer& renderer, bool visible);
    /// The record's inputs changed (mesh, bones, cloth, reset): rebuilt at the next update.
    static void MarkRendererStale(SkinnedMeshRenderer& renderer);
    static void OnRootBoneChanged(SkinnedMeshRenderer& renderer);
    static void SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value);
    /// SetUpdateWhenOffscreen with the renderer's own flag (after loading).
    static void RefreshRenderer(SkinnedMeshRenderer& renderer);
    /// Copies the bounds into a current record.
    static void SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& bounds);

    // Matrices (column vectors).

    /// The world matrix of each of the first `count` bones; false when fewer are available, no
    /// animation request can be made, or no bone was found.
    static bool CalculateBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count);
    /// space x bone world matrix x bind pose for each of the first `count` bones.
    static bool CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& space,
        const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count);

    // Selection.

    /// Skins every visible renderer without cloth (withoutCloth) or with one, in slot order, and
    /// copies the list into `out` when given.
    static void SkinVisibleRenderers(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* out);
    /// Replaces `out` with the visible cloth renderers in slot order, preparing each one's cloth skin.
    static void CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out);

    // Readers for tests (false / null / 0 without the system or for a slot past the count).

    static bool IsStale(int32_t slot);
    static bool IsVisible(int32_t slot);
    static bool IsUpdatedOffscreen(int32_t slot);
    static bool IsAlwaysUpdated(int32_t slot);
    static bool IsPendingUpdate(int32_t slot);
    static const SkinnedHierarchyRecord* GetRecord(int32_t slot);
    static SkinnedMeshRenderer* GetRenderer(int32_t slot);
    static int32_t GetSlotCount();
    static int32_t GetStaleCount();
    static int32_t GetAlwaysUpdateCount();

    class State;

private:
    SkinnedMeshUpdateSystem() = delete;
};
