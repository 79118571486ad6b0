// Instanced: Graphics.DrawMeshInstanced as a game calls it, drawn by a camera's render. Three
// quads of one mesh on "Sample/Unlit" (whose pass has an instancing variant), with a material that
// enables instancing, drawn for a disabled camera into its 32 x 32 target, show in their colour at
// their three places and not between them; the same draw with a material that does not enable
// instancing shows nothing (the player warns that the material cannot be drawn instanced).
using System.Collections;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class InstancedDrawing : DrawingCheck
{
    public override string Name { get { return "Instanced"; } }

    const int Side = 32;
    // A layer nothing of the scene is on: the camera sees the instanced quads alone.
    const int kLayer = 12;
    static readonly Color32 kBackground = new Color32(0, 0, 0, 255);
    static readonly Color32 kQuad = new Color32(0, 255, 0, 255);
    // The quads' centres across the middle row (the camera sees -1 to 1 both ways), and a pixel
    // column between the first two.
    static readonly float[] kCentres = { -0.6f, 0f, 0.6f };
    const int kBetweenColumn = 11;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        RenderTexture target = new RenderTexture(Side, Side, 24);
        GameObject eye = new GameObject("Instanced camera");
        Camera camera = eye.AddComponent<Camera>();
        camera.enabled = false;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = kBackground;
        camera.cullingMask = 1 << kLayer;
        camera.orthographic = true;
        camera.orthographicSize = 1f;
        camera.nearClipPlane = 0.1f;
        camera.farClipPlane = 10f;
        camera.targetTexture = target;
        Mesh quad = MakeQuad();
        Material instanced = new Material(Shader.Find("Sample/Unlit"));
        instanced.color = kQuad;
        instanced.enableInstancing = true;
        Material plain = new Material(Shader.Find("Sample/Unlit"));
        plain.color = kQuad;
        Matrix4x4[] matrices = new Matrix4x4[kCentres.Length];
        for (int i = 0; i < kCentres.Length; ++i)
            matrices[i] = Matrix4x4.TRS(new Vector3(kCentres[i], 0f, 5f), Quaternion.identity, new Vector3(0.3f, 0.3f, 1f));
        Texture2D read = new Texture2D(Side, Side, TextureFormat.RGBA32, false);
        try
        {
            Check.True(instanced.enableInstancing && !plain.enableInstancing, "one material enables instancing, the other not");
            Graphics.DrawMeshInstanced(quad, 0, instanced, matrices, matrices.Length, null, 0, false, kLayer, camera);
            camera.Render();
            Color32[] pixels = ReadTarget(target, read);
            for (int i = 0; i < kCentres.Length; ++i)
                Check.Equal(kQuad, MiddleRowPixel(pixels, Column(kCentres[i])), "instanced quad " + i + " shows");
            Check.Equal(kBackground, MiddleRowPixel(pixels, kBetweenColumn), "nothing between the quads");

            Graphics.DrawMeshInstanced(quad, 0, plain, matrices, matrices.Length, null, 0, false, kLayer, camera);
            camera.Render();
            pixels = ReadTarget(target, read);
            Check.Equal(kBackground, MiddleRowPixel(pixels, Column(kCentres[1])), "a material that does not enable instancing draws nothing");
        }
        finally
        {
            Object.Destroy(eye);
            Object.Destroy(read);
            Object.Destroy(quad);
            Object.Destroy(instanced);
            Object.Destroy(plain);
            target.Release();
        }
        yield return null;
    }

    static Mesh MakeQuad()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] {
            new Vector3(-0.5f, -0.5f, 0f), new Vector3(0.5f, -0.5f, 0f), new Vector3(-0.5f, 0.5f, 0f), new Vector3(0.5f, 0.5f, 0f) };
        mesh.uv = new Vector2[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f) };
        // Both windings: whichever way the target's rows run, the quad faces the camera.
        mesh.triangles = new int[] { 0, 2, 1, 2, 3, 1, 0, 1, 2, 2, 1, 3 };
        return mesh;
    }

    static int Column(float x)
    {
        return (int)((x + 1f) * 0.5f * Side);
    }

    static Color32[] ReadTarget(RenderTexture target, Texture2D read)
    {
        RenderTexture.active = target;
        read.ReadPixels(new Rect(0f, 0f, Side, Side), 0, 0, false);
        RenderTexture.active = null;
        return read.GetPixels32();
    }

    static Color32 MiddleRowPixel(Color32[] pixels, int column)
    {
        return pixels[(Side / 2) * Side + column];
    }
}
