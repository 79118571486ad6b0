#pragma once
// The tree component (class 193, "Tree"): sits beside a tree's renderer, names the species' wind
// asset and makes the tree sway. While its renderer is visible to some camera the tree is listed,
// and the first camera of each rendered frame refreshes the wind values in the renderer's property
// block: with a wind asset (and a first material that asks for wind) from the SpeedTree wind
// runtime, the trees of one species in one LOD group sharing the computation of one master tree;
// without one the summed force of the wind zones as "_Wind", in the tree's local space. An unseen
// tree costs nothing. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class Camera;
class Renderer;
class SpeedTreeWindAsset;
class Tree;
struct LocalWind;

/// A tree's place in the list of visible trees (circular, the list's head links to itself).
struct VisibleTreeNode
{
    VisibleTreeNode* previous = nullptr;
    VisibleTreeNode* next = nullptr;
    Tree* owner = nullptr;
};

class Tree : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Tree, Component)

public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves the visible list and releases the local wind (a tree destroyed on its own).
    ~Tree() override;

    /// Registers the visibility handlers and the camera pre-render step.
    static void InitializeClass();
    /// Removes the pre-render step.
    static void CleanupClass();

    /// The component fields, then "m_SpeedTreeWindAsset" ("PPtr<SpeedTreeWindAsset>").
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Leaves the visible list, clears the MeshRenderer's wind values and releases the local wind.
    void OnGameObjectDestroying() override;

    int32_t GetSpeedTreeWindAsset() const { return m_SpeedTreeWindAsset; }
    void SetSpeedTreeWindAsset(int32_t instanceID) { m_SpeedTreeWindAsset = instanceID; }
    /// The wind asset the tree names, loaded when it is not yet: false for none, or one that is
    /// gone or no wind asset.
    SpeedTreeWindAsset* GetSpeedTreeWindAssetObject() const;
    bool HasSpeedTreeWind() const { return GetSpeedTreeWindAssetObject() != nullptr; }

    /// Listed at the end of the visible trees, its wind resynchronised and updated at once.
    void OnBecameVisible();
    void OnBecameInvisible();
    /// Writes the wind values into the renderer's property block; true when the SpeedTree wind is
    /// on. Nothing without a renderer.
    bool UpdateWind();

    bool IsVisibleListed() const { return m_VisibleNode.next != nullptr; }
    float GetLastWindTime() const { return m_LastWindTime; }
    int32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    void SetLastUpdateFrame(int32_t frame) { m_LastUpdateFrame = frame; }
    const VisibleTreeNode& GetVisibleNode() const { return m_VisibleNode; }
    const TreeWindState& GetWindState() const { return m_WindState; }

private:
    bool UpdateSpeedTreeWind(SpeedTreeWindAsset& asset, Renderer& renderer);
    bool UpdateLegacyWind(Renderer& renderer);
    void Unlist();
    void ReleaseWind();

    VisibleTreeNode m_VisibleNode;
    int32_t m_SpeedTreeWindAsset = 0;
    float m_LastWindTime = -1.0f;
    LocalWind* m_LocalWind = nullptr;
    TreeWindState m_WindState;
    int32_t m_LastUpdateFrame = -1;
};

/// The camera pre-render step: every visible tree not yet updated this rendered frame is updated,
/// so the first camera of a frame does the work. The camera is not used.
void UpdateVisibleTreesWind(Camera& camera);
/// The first visible tree, or null; the list's order is the order trees became visible.
Tree* GetFirstVisibleTree();
Tree* GetNextVisibleTree(const Tree& tree);

/// Registers class 193; the terrain module's registration calls it. Main thread, start-up.
void RegisterTreeClass();
