// CommandBufferBlit: a scene the script builds and draws on demand. A disabled camera at the
// origin looking down +z (field of view 90, so a point (x, y, z) lands at (x / z, y / z) of the
// target) renders two quads of a mesh the script makes, with copies of the sample scene's
// material, into a 64 x 64 render texture; a command buffer on its last event copies that texture
// through a temporary into a second one, which is read back with ReadPixels and compared with the
// pixels the script computes for its quads (their corners lie on pixel edges, the nearer quad
// covering the farther). The read-back pixels are also written as "CommandBufferBlit.png" for the
// drawing test to compare with the scene harness's reference of the same quads.
using System.Collections;
using System.IO;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class CommandBufferBlitDrawing : DrawingCheck
{
    public override string Name { get { return "CommandBufferBlit"; } }

    public const int Side = 64;
    const int kQuadLayer = 9;
    static readonly Color32 kBackground = new Color32(51, 51, 51, 255);

    /// A quad facing the camera: its rectangle in the target's normalized coordinates (-1 to 1,
    /// y up), its distance and its colour. The drawing test's table lists the same quads.
    struct BlitQuad
    {
        public float left, bottom, right, top, distance;
        public Color32 color;

        public BlitQuad(float left, float bottom, float right, float top, float distance, Color32 color)
        {
            this.left = left;
            this.bottom = bottom;
            this.right = right;
            this.top = top;
            this.distance = distance;
            this.color = color;
        }

        public bool Covers(int x, int y)
        {
            float u = (x + 0.5f) / Side * 2f - 1f;
            float v = (y + 0.5f) / Side * 2f - 1f;
            return u > left && u < right && v > bottom && v < top;
        }
    }

    // Nearest first; the second lies partly behind the first.
    static readonly BlitQuad[] kQuads = {
        new BlitQuad(-0.75f, -0.5f, 0.25f, 0.5f, 2f, new Color32(204, 51, 51, 255)),
        new BlitQuad(0f, -0.75f, 0.75f, 0.25f, 4f, new Color32(51, 102, 204, 255)),
    };

    /// The text asset the blit drawing test puts into the resource index (its test names it too):
    /// other drawing runs skip the check.
    public const string MarkerPath = "checks/commandbufferblit";

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        if (Resources.Load<TextAsset>(MarkerPath) == null)
            yield break;
        // The sample scene's shader and white texture, from the Lantern's material.
        GameObject lantern = GameObject.Find("Lantern");
        if (lantern == null)
            throw new CheckFailure("the sample scene's Lantern is missing");
        Material source = lantern.GetComponent<Renderer>().sharedMaterial;
        if (source == null || source.shader == null)
            throw new CheckFailure("the Lantern's material has no shader");
        int colorID = Shader.PropertyToID("_Color");
        RenderTexture target = new RenderTexture(Side, Side, 24);
        RenderTexture copy = new RenderTexture(Side, Side, 0);
        GameObject eye = new GameObject("CommandBufferBlit camera");
        Camera camera = eye.AddComponent<Camera>();
        camera.enabled = false;
        camera.fieldOfView = 90f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 1000f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = kBackground;
        camera.cullingMask = 1 << kQuadLayer;
        camera.targetTexture = target;

        GameObject[] quads = new GameObject[kQuads.Length];
        for (int i = 0; i < kQuads.Length; ++i)
        {
            Material material = new Material(source);
            material.SetColor(colorID, kQuads[i].color);
            quads[i] = new GameObject("CommandBufferBlit quad " + i);
            quads[i].layer = kQuadLayer;
            quads[i].AddComponent<MeshFilter>().sharedMesh = CommandBufferBlitQuadMesh(kQuads[i]);
            quads[i].AddComponent<MeshRenderer>().sharedMaterial = material;
        }

        CommandBuffer blit = new CommandBuffer();
        blit.name = "CommandBufferBlit";
        int temporary = Shader.PropertyToID("_CommandBufferBlitTemporary");
        blit.GetTemporaryRT(temporary, Side, Side, 0);
        blit.Blit(target, temporary);
        // An int given to the constructor is a built-in type: the temporary goes by its name.
        blit.Blit(RenderTargetIdentifier.FromNameID(temporary), new RenderTargetIdentifier(copy));
        blit.ReleaseTemporaryRT(temporary);
        camera.AddCommandBuffer(CameraEvent.AfterEverything, blit);
        yield return null;

        camera.Render();
        Color32[] rendered = CommandBufferBlitReadBack(target);
        Texture2D read = null;
        Color32[] pixels = CommandBufferBlitReadBack(copy, out read);
        File.WriteAllBytes(Path.Combine(Application.dataPath, Name + ".png"), ImageConversion.EncodeToPNG(read));

        camera.RemoveAllCommandBuffers();
        blit.Release();
        Object.Destroy(eye);
        foreach (GameObject quad in quads)
            Object.Destroy(quad);
        Object.Destroy(read);
        Object.Destroy(target);
        Object.Destroy(copy);

        Check.Equal(Side * Side, pixels.Length, "the pixels read back");
        int wrong = 0;
        string first = null;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
            {
                Color32 expected = kBackground;
                foreach (BlitQuad quad in kQuads)
                    if (quad.Covers(x, y))
                    {
                        expected = quad.color;
                        break;
                    }
                Color32 actual = pixels[y * Side + x];
                if (CommandBufferBlitClose(expected, actual))
                    continue;
                if (wrong++ == 0)
                    first = "(" + x + ", " + y + ") expected " + expected + ", got " + actual;
            }
        if (wrong != 0)
            throw new CheckFailure(wrong + " pixels differ from the quads, the first " + first + "; the camera's target shows " +
                rendered[0] + " at (0, 0) and " + rendered[24 * Side + 16] + " at (16, 24)");
        Debug.Log("CommandBufferBlit: the copy through the temporary shows the quads");
        yield return null;
    }

    static Color32[] CommandBufferBlitReadBack(RenderTexture texture)
    {
        Texture2D read;
        Color32[] pixels = CommandBufferBlitReadBack(texture, out read);
        Object.Destroy(read);
        return pixels;
    }

    static Color32[] CommandBufferBlitReadBack(RenderTexture texture, out Texture2D read)
    {
        RenderTexture.active = texture;
        read = new Texture2D(Side, Side, TextureFormat.RGBA32, false);
        read.ReadPixels(new Rect(0f, 0f, Side, Side), 0, 0, false);
        RenderTexture.active = null;
        return read.GetPixels32();
    }

    // The quad's corners at its distance, wound both ways so that it faces the camera whichever
    // way the renderer culls.
    static Mesh CommandBufferBlitQuadMesh(BlitQuad quad)
    {
        float z = quad.distance;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] {
            new Vector3(quad.left * z, quad.bottom * z, z), new Vector3(quad.left * z, quad.top * z, z),
            new Vector3(quad.right * z, quad.top * z, z), new Vector3(quad.right * z, quad.bottom * z, z),
        };
        mesh.uv = new Vector2[] { new Vector2(0f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f), new Vector2(1f, 0f) };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2 };
        return mesh;
    }

    static bool CommandBufferBlitClose(Color32 expected, Color32 actual)
    {
        return System.Math.Abs(expected.r - actual.r) <= 1 && System.Math.Abs(expected.g - actual.g) <= 1 &&
               System.Math.Abs(expected.b - actual.b) <= 1 && System.Math.Abs(expected.a - actual.a) <= 1;
    }
}
