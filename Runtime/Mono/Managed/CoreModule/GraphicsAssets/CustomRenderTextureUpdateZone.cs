// One region of a custom render texture that an update redraws: its centre, size and rotation,
// the pass that draws it and whether the double buffer is swapped first. 36 bytes as the engine
// stores it (the swap flag, then padding).
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct CustomRenderTextureUpdateZone
    {
        public Vector3 updateZoneCenter;
        public Vector3 updateZoneSize;
        public float rotation;
        public int passIndex;
        public bool needSwap;
    }
}
