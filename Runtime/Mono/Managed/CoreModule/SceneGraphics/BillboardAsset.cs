// A billboard: a camera-facing shape with several pre-rendered images, described by its image
// texture coordinates, its outline vertices and its triangle indices. The list forms fill or read
// the caller's list in place.
using System.Collections.Generic;

namespace QueltEngine
{
    public sealed partial class BillboardAsset
    {
        public BillboardAsset() { Internal_Create(this); }

        public void GetImageTexCoords(List<Vector4> imageTexCoords) { GetImageTexCoordsInternal(imageTexCoords); }
        public void SetImageTexCoords(List<Vector4> imageTexCoords) { SetImageTexCoordsInternalList(imageTexCoords); }

        public void GetVertices(List<Vector2> vertices) { GetVerticesInternal(vertices); }
        public void SetVertices(List<Vector2> vertices) { SetVerticesInternalList(vertices); }

        public void GetIndices(List<ushort> indices) { GetIndicesInternal(indices); }
        public void SetIndices(List<ushort> indices) { SetIndicesInternalList(indices); }
    }
}
