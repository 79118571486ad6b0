// The elements static batching hands the engine: a placed mesh whose vertices are combined (108
// bytes) and a placed sub-mesh whose indices follow them (80 bytes).
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct StaticBatchMeshInstance
    {
        public int meshInstanceID;
        public int unused;
        public int additionalStreamsInstanceID;
        public Matrix4x4 transform;
        public Vector4 lightmapScaleOffset;
        public Vector4 realtimeLightmapScaleOffset;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct StaticBatchSubMeshInstance
    {
        public int meshInstanceID;
        public int vertexOffset;
        public int unused;
        public int subMeshIndex;
        public Matrix4x4 transform;
    }
}
