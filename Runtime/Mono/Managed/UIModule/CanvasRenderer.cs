// The canvas renderer as scripts see it: colour and clipping through value-passing calls, and the
// conversions between a vertex list and separate streams, which the engine checks (null lists and
// indices outside the streams raise).
using System.Collections.Generic;

namespace QueltEngine
{
    public sealed partial class CanvasRenderer : Component
    {
        public void SetColor(Color color)
        {
            INTERNAL_CALL_SetColor(this, ref color);
        }

        public Color GetColor()
        {
            Color value;
            INTERNAL_CALL_GetColor(this, out value);
            return value;
        }

        public void EnableRectClipping(Rect rect)
        {
            INTERNAL_CALL_EnableRectClipping(this, ref rect);
        }

        public void SetMaterial(Material material, Texture texture)
        {
            materialCount = System.Math.Max(1, materialCount);
            SetMaterial(material, 0);
            SetTexture(texture);
        }

        public Material GetMaterial()
        {
            return GetMaterial(0);
        }

        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
            List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indices)
        {
            SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, new List<Vector2>(), new List<Vector2>(), normals, tangents,
                indices);
        }

        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
            List<Vector2> uv0S, List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals,
            List<Vector4> tangents, List<int> indices)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
            SplitIndicesStreamsInternal(verts, indices);
        }

        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
            List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indices)
        {
            // The engine refuses an index past any stream: the streams not given hold one zero per vertex.
            List<Vector2> zeros = ZeroCoordinates(positions);
            CreateUIVertexStream(verts, positions, colors, uv0S, uv1S, zeros, zeros, normals, tangents, indices);
        }

        static List<Vector2> ZeroCoordinates(List<Vector3> positions)
        {
            int count = positions != null ? positions.Count : 0;
            List<Vector2> zeros = new List<Vector2>(count);
            for (int i = 0; i < count; i++)
                zeros.Add(Vector2.zero);
            return zeros;
        }

        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
            List<Vector2> uv0S, List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals,
            List<Vector4> tangents, List<int> indices)
        {
            CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
        }

        public static void AddUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
            List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, new List<Vector2>(), new List<Vector2>(), normals,
                tangents);
        }
    }
}
