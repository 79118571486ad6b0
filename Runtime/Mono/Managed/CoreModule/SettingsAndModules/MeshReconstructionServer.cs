// The AR device's mesh reconstruction server: the grid cell a segment is addressed by, the
// server's creation settings and the callbacks that report segments. No AR device exists on this
// platform, so no callback is ever made.
namespace QueltEngine.XR.Tango
{
    public struct GridIndex
    {
        public int x;
        public int y;
        public int z;
    }

    public struct MeshReconstructionConfig
    {
        /// The edge of a reconstruction cell, in metres.
        public double resolution;
        public double minDepth;
        public double maxDepth;
        public int updateMethod;
    }

    public delegate void SegmentChangedDelegate(GridIndex gridIndex, int change, double updateTime);

    public delegate void SegmentReadyDelegate(GridIndex gridIndex, MeshFilter meshFilter, bool success, double elapsedSeconds);

    public partial class MeshReconstructionServer {}
}
