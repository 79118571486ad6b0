#pragma once
// The view of a terrain's tree imposters: the atlas layout of the tree database's prototypes, the
// view angles the atlas was last drawn for and the orientation of the imposter camera at that
// time, which the billboard shader turns the billboards by. A refresh is due when either angle
// moved by 0.1° or more (or the atlas was never drawn). Drawing the prototypes into the atlas
// texture is not done here yet: `GetAtlas` stays null. Main thread, inside a camera's rendering.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Terrain/Trees/TreeImposterAtlas.h"

class RenderTexture;
class TreeDatabase;

class TreeImposterRenderer
{
public:
    /// The layout of the database's prototype records; last angles +∞.
    explicit TreeImposterRenderer(const TreeDatabase& database);
    TreeImposterRenderer(const TreeImposterRenderer&) = delete;
    TreeImposterRenderer& operator=(const TreeImposterRenderer&) = delete;

    /// True when the atlas is due for drawing at view angles (x, y) in radians: the last angles
    /// and the camera orientation then follow.
    bool UpdateImposters(float angleX, float angleY);

    const dynamic_array<Rectf>& GetCells() const { return m_Layout.cells; }
    int32_t GetAtlasWidth() const { return m_Layout.width; }
    RenderTexture* GetAtlas() const { return m_Atlas; }
    /// The imposter camera's camera-to-world matrix at the last refresh (identity before).
    const Matrix4x4f& GetBillboardCameraMatrix() const { return m_BillboardCameraMatrix; }
    float GetLastAngleX() const { return m_LastAngleX; }
    float GetLastAngleY() const { return m_LastAngleY; }

private:
    TreeImposterAtlasLayout m_Layout;
    RenderTexture* m_Atlas = nullptr;
    float m_LastAngleX;
    float m_LastAngleY;
    Matrix4x4f m_BillboardCameraMatrix = Matrix4x4f::identity;
};
