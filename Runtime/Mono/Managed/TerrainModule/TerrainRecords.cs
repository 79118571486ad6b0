// The records scripts exchange with a terrain asset: its detail and splat layers, tree
// prototypes and placed trees.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum DetailRenderMode
    {
        GrassBillboard = 0,
        VertexLit = 1,
        Grass = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
        public GameObject prototype;
        public Texture2D prototypeTexture;
        public Color healthyColor = new Color(67 / 255f, 249 / 255f, 42 / 255f, 1f);
        public Color dryColor = new Color(205 / 255f, 188 / 255f, 26 / 255f, 1f);
        public float minWidth = 1f;
        public float maxWidth = 2f;
        public float minHeight = 1f;
        public float maxHeight = 2f;
        public float noiseSpread = 0.1f;
        public float bendFactor = 0.1f;
        public DetailRenderMode renderMode = DetailRenderMode.Grass;
        public int usePrototypeMesh;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class SplatPrototype
    {
        public Texture2D texture;
        public Texture2D normalMap;
        public Vector2 tileSize = new Vector2(15f, 15f);
        public Vector2 tileOffset;
        public Color specularMetallic = new Color(0f, 0f, 0f, 0f);
        public float smoothness;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
        public GameObject prefab;
        public float bendFactor;
    }

    // The native record byte for byte: the position is normalised to the terrain.
    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        internal float temporaryDistance;
    }
}
