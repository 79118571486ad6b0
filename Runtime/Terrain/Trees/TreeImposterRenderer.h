#pragma once
// The tree imposters of one tree database: the "Tree Imposter Texture" atlas (one 256-pixel row of
// cells, one a prototype record) and the hidden orthographic "Imposter Camera" that draws every
// mesh-tree prototype's billboard materials into its cell as seen from the view angles. The atlas
// is drawn again only when either angle moved by 0.1° or more (or it is not on the device); the
// camera's orientation at the last drawing is what the billboard shader turns the billboards by.
// A database without prototype records has no atlas and no camera. Main thread, inside a camera's
// rendering: the current camera and render state are restored afterwards.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Terrain/Trees/TreeImposterAtlas.h"

class Camera;
class GameObject;
class RenderTexture;
class TreeDatabase;
struct TreePrototypeData;

class TreeImposterRenderer
{
public:
    /// The layout of the database's prototype records, the atlas created on the device and the
    /// disabled camera drawing into it; last angles +∞.
    explicit TreeImposterRenderer(const TreeDatabase& database);
    /// Destroys the camera's GameObject and the atlas.
    ~TreeImposterRenderer();
    TreeImposterRenderer(const TreeImposterRenderer&) = delete;
    TreeImposterRenderer& operator=(const TreeImposterRenderer&) = delete;

    /// Draws every prototype into the atlas for view angles (x, y) in radians unless the atlas
    /// already shows them; true when it drew.
    bool UpdateImposters(float angleX, float angleY);
    /// The imposter camera placed before the prototype's billboard, its cell's viewport and size,
    /// then every pass of every billboard material drawing the matching sub-mesh (passes that
    /// need soft vegetation skipped while the quality level has it off). Nothing for a record
    /// without billboard materials or a mesh.
    void RenderPrototypeImposter(const Rectf& cell, const TreePrototypeData& prototype);

    const dynamic_array<Rectf>& GetCells() const { return m_Layout.cells; }
    int32_t GetAtlasWidth() const { return m_Layout.width; }
    RenderTexture* GetAtlas() const { return m_Atlas; }
    Camera* GetCamera() const { return m_Camera; }
    /// The imposter camera's camera-to-world matrix at the last drawing (identity before).
    const Matrix4x4f& GetBillboardCameraMatrix() const { return m_BillboardCameraMatrix; }
    float GetLastAngleX() const { return m_LastAngleX; }
    float GetLastAngleY() const { return m_LastAngleY; }

private:
    const TreeDatabase& m_Database;
    TreeImposterAtlasLayout m_Layout;
    Camera* m_Camera = nullptr;
    GameObject* m_CameraObject = nullptr;
    RenderTexture* m_Atlas = nullptr;
    float m_LastAngleX;
    float m_LastAngleY;
    Matrix4x4f m_BillboardCameraMatrix = Matrix4x4f::identity;
};
