// A camera's whole culling record (1416 bytes, laid out as the engine's): a script reads it from a
// camera, may change the planes, masks and distances, and culls with it.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.Experimental.Rendering
{
    [StructLayout(LayoutKind.Explicit, Size = 1416)]
    public unsafe struct ScriptableCullingParameters
    {
        public const int maximumCullingPlaneCount = 10;
        public const int layerCount = 32;

        [FieldOffset(4)] private int m_IsOrthographic;
        [FieldOffset(8)] private Vector3 m_LODPosition;
        [FieldOffset(32)] private fixed float m_CullingPlanes[40];
        [FieldOffset(192)] private int m_CullingPlaneCount;
        [FieldOffset(196)] private int m_CullingMask;
        [FieldOffset(200)] private long m_SceneMask;
        [FieldOffset(208)] private fixed float m_LayerFarCullDistances[32];
        [FieldOffset(336)] private int m_LayerCull;
        [FieldOffset(340)] private Matrix4x4 m_CullingMatrix;
        [FieldOffset(404)] private Vector3 m_Position;
        [FieldOffset(420)] private int m_CullingFlags;

        public bool isOrthographic { get { return m_IsOrthographic != 0; } }
        public int cullingFlags { get { return m_CullingFlags; } set { m_CullingFlags = value; } }
        public int cullingMask { get { return m_CullingMask; } set { m_CullingMask = value; } }
        public long sceneMask { get { return m_SceneMask; } set { m_SceneMask = value; } }
        public int layerCullMode { get { return m_LayerCull; } }
        public Matrix4x4 cullMatrix { get { return m_CullingMatrix; } set { m_CullingMatrix = value; } }
        public Vector3 position { get { return m_Position; } set { m_Position = value; } }

        public int cullingPlaneCount
        {
            get { return m_CullingPlaneCount; }
            set
            {
                if (value < 0 || value > maximumCullingPlaneCount)
                    throw new IndexOutOfRangeException("IndexOutOfRangeException: value < 0 || value > " + maximumCullingPlaneCount);
                m_CullingPlaneCount = value;
            }
        }

        /// A plane as (normal x, y, z, distance).
        public Vector4 GetCullingPlaneValues(int index)
        {
            if (index < 0 || index >= m_CullingPlaneCount)
                throw new IndexOutOfRangeException("IndexOutOfRangeException: index < 0 || index >= cullingPlaneCount");
            fixed (float* planes = m_CullingPlanes)
                return new Vector4(planes[index * 4], planes[index * 4 + 1], planes[index * 4 + 2], planes[index * 4 + 3]);
        }

        public void SetCullingPlaneValues(int index, Vector4 plane)
        {
            if (index < 0 || index >= m_CullingPlaneCount)
                throw new IndexOutOfRangeException("IndexOutOfRangeException: index < 0 || index >= cullingPlaneCount");
            fixed (float* planes = m_CullingPlanes)
            {
                planes[index * 4] = plane.x;
                planes[index * 4 + 1] = plane.y;
                planes[index * 4 + 2] = plane.z;
                planes[index * 4 + 3] = plane.w;
            }
        }

        public float GetLayerCullDistance(int layerIndex)
        {
            if (layerIndex < 0 || layerIndex >= layerCount)
                throw new IndexOutOfRangeException("IndexOutOfRangeException: layerIndex < 0 || layerIndex >= " + layerCount);
            fixed (float* distances = m_LayerFarCullDistances)
                return distances[layerIndex];
        }
    }
}
