// What one shadow cascade or cube face is culled with (up to ten planes and a sphere), and the
// settings of a shadow-caster draw: the culling results, the visible light and its split.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.Experimental.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct ShadowSplitData
    {
        public int cullingPlaneCount;
        private fixed float _cullingPlanes[40];
        public Vector4 cullingSphere;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawShadowsSettings
    {
        private IntPtr _cullResults;
        public int lightIndex;
        public ShadowSplitData splitData;

        public DrawShadowsSettings(CullResults cullResults, int lightIndex)
        {
            _cullResults = cullResults.cullResults;
            this.lightIndex = lightIndex;
            splitData = new ShadowSplitData();
        }
    }
}
