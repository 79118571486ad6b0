// The scene's lightmaps as scripts see them: the list of lightmap textures, the lightmaps mode and
// the scene's light probes.
namespace QueltEngine
{
    public enum LightmapsMode
    {
        NonDirectional = 0,
        CombinedDirectional = 1,
    }

    /// One lightmap entry: the colour lightmap, its directional lightmap and its shadow mask.
    public sealed class LightmapData
    {
        internal Texture2D m_Lightmap;
        internal Texture2D m_DirLightmap;
        internal Texture2D m_ShadowMask;

        public Texture2D lightmapColor { get { return m_Lightmap; } set { m_Lightmap = value; } }
        public Texture2D lightmapDir { get { return m_DirLightmap; } set { m_DirLightmap = value; } }
        public Texture2D shadowMask { get { return m_ShadowMask; } set { m_ShadowMask = value; } }
    }

    public sealed partial class LightmapSettings : Object
    {
        private LightmapSettings() {}
    }
}
