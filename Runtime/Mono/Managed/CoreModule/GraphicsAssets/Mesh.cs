// The mesh asset as scripts see it: vertex channels as arrays or lists (the channel's element
// type chosen by its format and dimension), triangles and indices per sub-mesh, bone weights and
// bind poses, blend shapes, bounds and combining. Renderers and mesh filters pass meshes by
// reference.
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    public sealed partial class Mesh : Object
    {
        // Channel numbers of the internal calls.
        internal const int kChannelVertex = 0;
        internal const int kChannelNormal = 1;
        internal const int kChannelColor = 2;
        internal const int kChannelTexCoord0 = 3;
        internal const int kChannelTangent = 7;

        public Mesh()
        {
            Internal_Create(this);
        }

        T[] GetChannel<T>(int channel, int format, int dim)
        {
            if (canAccess)
                return (T[])GetAllocArrayFromChannelImpl(channel, format, dim);
            PrintErrorCantAccessChannel(channel);
            return new T[0];
        }

        void GetChannelInto<T>(List<T> buffer, int channel, int format, int dim)
        {
            if (buffer == null)
                throw new ArgumentNullException("buffer");
            if (!canAccess)
            {
                PrintErrorCantAccessChannel(channel);
                return;
            }
            int count = vertexCount;
            if (buffer.Capacity < count)
                buffer.Capacity = count;
            ResizeList(buffer, count);
            GetArrayFromChannelImpl(channel, format, dim, ExtractArrayFromList(buffer));
        }

        void SetChannel(int channel, int format, int dim, Array values, int count)
        {
            if (canAccess)
                SetArrayForChannelImpl(channel, format, dim, values, count);
            else
                PrintErrorCantAccessChannel(channel);
        }

        void SetChannelList<T>(int channel, int format, int dim, List<T> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            SetChannel(channel, format, dim, ExtractArrayFromList(values), values.Count);
        }

        public Vector3[] vertices
        {
            get { return GetChannel<Vector3>(kChannelVertex, 0, 3); }
            set { SetChannel(kChannelVertex, 0, 3, value, value != null ? value.Length : 0); }
        }
        public Vector3[] normals
        {
            get { return GetChannel<Vector3>(kChannelNormal, 0, 3); }
            set { SetChannel(kChannelNormal, 0, 3, value, value != null ? value.Length : 0); }
        }
        public Vector4[] tangents
        {
            get { return GetChannel<Vector4>(kChannelTangent, 0, 4); }
            set { SetChannel(kChannelTangent, 0, 4, value, value != null ? value.Length : 0); }
        }
        public Color[] colors
        {
            get { return GetChannel<Color>(kChannelColor, 0, 4); }
            set { SetChannel(kChannelColor, 0, 4, value, value != null ? value.Length : 0); }
        }
        public Color32[] colors32
        {
            get { return GetChannel<Color32>(kChannelColor, 1, 4); }
            set { SetChannel(kChannelColor, 1, 4, value, value != null ? value.Length : 0); }
        }
        public Vector2[] uv
        {
            get { return GetChannel<Vector2>(kChannelTexCoord0, 0, 2); }
            set { SetChannel(kChannelTexCoord0, 0, 2, value, value != null ? value.Length : 0); }
        }
        public Vector2[] uv2
        {
            get { return GetChannel<Vector2>(kChannelTexCoord0 + 1, 0, 2); }
            set { SetChannel(kChannelTexCoord0 + 1, 0, 2, value, value != null ? value.Length : 0); }
        }
        public Vector2[] uv3
        {
            get { return GetChannel<Vector2>(kChannelTexCoord0 + 2, 0, 2); }
            set { SetChannel(kChannelTexCoord0 + 2, 0, 2, value, value != null ? value.Length : 0); }
        }
        public Vector2[] uv4
        {
            get { return GetChannel<Vector2>(kChannelTexCoord0 + 3, 0, 2); }
            set { SetChannel(kChannelTexCoord0 + 3, 0, 2, value, value != null ? value.Length : 0); }
        }

        public void GetVertices(List<Vector3> vertices) { GetChannelInto(vertices, kChannelVertex, 0, 3); }
        public void SetVertices(List<Vector3> inVertices) { SetChannelList(kChannelVertex, 0, 3, inVertices); }
        public void GetNormals(List<Vector3> normals) { GetChannelInto(normals, kChannelNormal, 0, 3); }
        public void SetNormals(List<Vector3> inNormals) { SetChannelList(kChannelNormal, 0, 3, inNormals); }
        public void GetTangents(List<Vector4> tangents) { GetChannelInto(tangents, kChannelTangent, 0, 4); }
        public void SetTangents(List<Vector4> inTangents) { SetChannelList(kChannelTangent, 0, 4, inTangents); }
        public void GetColors(List<Color> colors) { GetChannelInto(colors, kChannelColor, 0, 4); }
        public void SetColors(List<Color> inColors) { SetChannelList(kChannelColor, 0, 4, inColors); }
        public void GetColors(List<Color32> colors) { GetChannelInto(colors, kChannelColor, 1, 4); }
        public void SetColors(List<Color32> inColors) { SetChannelList(kChannelColor, 1, 4, inColors); }
        public void GetUVs(int channel, List<Vector2> uvs) { GetChannelInto(uvs, UVChannel(channel), 0, 2); }
        public void GetUVs(int channel, List<Vector3> uvs) { GetChannelInto(uvs, UVChannel(channel), 0, 3); }
        public void GetUVs(int channel, List<Vector4> uvs) { GetChannelInto(uvs, UVChannel(channel), 0, 4); }
        public void SetUVs(int channel, List<Vector2> uvs) { SetChannelList(UVChannel(channel), 0, 2, uvs); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetChannelList(UVChannel(channel), 0, 3, uvs); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetChannelList(UVChannel(channel), 0, 4, uvs); }

        static int UVChannel(int channel)
        {
            if (channel < 0 || channel > 3)
                throw new ArgumentException("The uv channel index must be between 0 and 3", "channel");
            return kChannelTexCoord0 + channel;
        }

        public int[] triangles
        {
            get { return canAccess ? GetTrianglesImpl(-1) : new int[0]; }
            set
            {
                if (canAccess)
                    SetTrianglesImpl(-1, value, value != null ? value.Length : 0, true);
                else
                    PrintErrorCantAccessChannel(-1);
            }
        }
        public int[] GetTriangles(int submesh) { return GetTrianglesImpl(submesh); }
        public void GetTriangles(List<int> triangles, int submesh)
        {
            if (triangles == null)
                throw new ArgumentNullException("triangles");
            GetTrianglesNonAllocImpl(triangles, submesh);
        }
        public int[] GetIndices(int submesh) { return GetIndicesImpl(submesh); }
        public void GetIndices(List<int> indices, int submesh)
        {
            if (indices == null)
                throw new ArgumentNullException("indices");
            GetIndicesNonAllocImpl(indices, submesh);
        }
        public uint GetIndexStart(int submesh) { return GetIndexStartImpl(submesh); }
        public uint GetIndexCount(int submesh) { return GetIndexCountImpl(submesh); }
        public void SetTriangles(int[] triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds)
        {
            SetTrianglesImpl(submesh, triangles, triangles != null ? triangles.Length : 0, calculateBounds);
        }
        public void SetTriangles(List<int> triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(List<int> triangles, int submesh, bool calculateBounds)
        {
            if (triangles == null)
                throw new ArgumentNullException("triangles");
            SetTrianglesImpl(submesh, ExtractArrayFromList(triangles), triangles.Count, calculateBounds);
        }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh) { SetIndices(indices, topology, submesh, true); }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds)
        {
            SetIndicesImpl(submesh, topology, indices, indices != null ? indices.Length : 0, calculateBounds);
        }

        public void GetBoneWeights(List<BoneWeight> boneWeights)
        {
            if (boneWeights == null)
                throw new ArgumentNullException("boneWeights");
            GetBoneWeightsNonAllocImpl(boneWeights);
        }
        public void GetBindposes(List<Matrix4x4> bindposes)
        {
            if (bindposes == null)
                throw new ArgumentNullException("bindposes");
            GetBindposesNonAllocImpl(bindposes);
        }

        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
            set { INTERNAL_set_bounds(ref value); }
        }

        public void Clear() { ClearImpl(true); }
        public void Clear(bool keepVertexLayout) { ClearImpl(keepVertexLayout); }
        public void RecalculateBounds() { RecalculateBoundsImpl(); }
        public void RecalculateNormals() { RecalculateNormalsImpl(); }
        public void RecalculateTangents() { RecalculateTangentsImpl(); }
        public void MarkDynamic() { MarkDynamicImpl(); }
        public void UploadMeshData(bool markNoLongerReadable) { UploadMeshDataImpl(markNoLongerReadable); }

        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true, false); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true, false); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices)
        {
            CombineMeshes(combine, mergeSubMeshes, useMatrices, false);
        }
    }
}
