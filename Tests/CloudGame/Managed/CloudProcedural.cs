// The cloud game's procedural materials (written with --procedural): "Rock", whose archive the
// kit computes, and "Refused", whose archive it refuses. Once neither is processing, each material
// and each of its outputs is logged; every pixel of a generated output goes to "<output>.rgba" in
// the data folder (its RGBA bytes, rows from the bottom), named in the log. Then quads made at run time show the outputs to a camera of their
// own, far from the game's cubes: orthographic at one world unit a pixel, so that each texel lands
// on one pixel of the window, point-sampled. Rock's own material shows its diffuse output, two materials made at
// run time its normal and mask outputs, and Refused's material its placeholder. In a window, a few
// frames later, the screen is saved as "procedural.png".
using System;
using QueltEngine;

public class CloudProcedural : MonoBehaviour
{
    // The window the drawn check runs in, and where each quad's top-left corner lies in it.
    const int kWindowWidth = 832;
    const int kWindowHeight = 560;
    const int kSide = 256;
    const int kRefusedSide = 64;
    static readonly int[] kQuadLeft = { 16, 288, 560, 16 };
    static readonly int[] kQuadTop = { 16, 16, 16, 288 };
    const float kViewX = 1000.0f;
    const string kScreenshotName = "procedural.png";
    const int kScreenshotFrames = 5;

    ProceduralMaterial m_Rock;
    ProceduralMaterial m_Refused;
    bool m_Logged;
    int m_FramesShown;

    void Start()
    {
        foreach (QueltEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(ProceduralMaterial)))
        {
            ProceduralMaterial material = found as ProceduralMaterial;
            if (material != null && material.name == "Rock")
                m_Rock = material;
            else if (material != null && material.name == "Refused")
                m_Refused = material;
        }
        Debug.Log("CloudGame|procedural|found|Rock=" + (m_Rock != null) + "|Refused=" + (m_Refused != null));
    }

    static string WritePixels(string name, Color32[] pixels)
    {
        byte[] bytes = new byte[pixels.Length * 4];
        for (int i = 0; i < pixels.Length; ++i)
        {
            bytes[4 * i] = pixels[i].r;
            bytes[4 * i + 1] = pixels[i].g;
            bytes[4 * i + 2] = pixels[i].b;
            bytes[4 * i + 3] = pixels[i].a;
        }
        string file = name + ".rgba";
        System.IO.File.WriteAllBytes(Application.dataPath + "/" + file, bytes);
        return file + "|bytes=" + bytes.Length;
    }

    static void LogMaterial(ProceduralMaterial material)
    {
        ProceduralTexture[] textures = material.GetGeneratedTextures();
        Debug.Log("CloudGame|procedural|material|" + material.name + "|behaviour=" + material.loadingBehavior + "|readable="
            + material.isReadable + "|textures=" + textures.Length);
        foreach (ProceduralTexture texture in textures)
        {
            bool generated = texture.HasBeenGenerated();
            string line = "CloudGame|procedural|texture|" + texture.name + "|generated=" + generated + "|size=" + texture.width + "x"
                + texture.height;
            if (generated)
                line += "|pixels=" + WritePixels(texture.name, texture.GetPixels32(0, 0, texture.width, texture.height));
            Debug.Log(line);
        }
    }

    static void MakeQuad(Material material, int index)
    {
        int side = index == 3 ? kRefusedSide : kSide;
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.name = "Procedural Quad " + index;
        quad.transform.position = new Vector3(kViewX - kWindowWidth / 2.0f + kQuadLeft[index] + side / 2.0f,
            kWindowHeight / 2.0f - kQuadTop[index] - side / 2.0f, 10.0f);
        quad.transform.localScale = new Vector3(side, side, 1.0f);
        quad.GetComponent<Renderer>().sharedMaterial = material;
    }

    static Material OutputMaterial(ProceduralMaterial source, ProceduralTexture output)
    {
        Material material = new Material(source.shader);
        material.mainTexture = output;
        material.color = Color.white;
        return material;
    }

    void MakeView()
    {
        Camera camera = new GameObject("Procedural Camera").AddComponent<Camera>();
        camera.transform.position = new Vector3(kViewX, 0.0f, 0.0f);
        camera.orthographic = true;
        camera.orthographicSize = kWindowHeight / 2.0f;
        camera.nearClipPlane = 1.0f;
        camera.farClipPlane = 100.0f;
        // After the game's camera, over what it drew.
        camera.depth = 1.0f;
        camera.clearFlags = CameraClearFlags.Depth;
        camera.allowMSAA = false;
        camera.allowHDR = false;
        ProceduralTexture[] outputs = m_Rock.GetGeneratedTextures();
        // One texel a pixel, sampled at its centre: point sampling, and no wrap that could reach
        // the far edge's texels at a quad's border.
        foreach (ProceduralTexture output in outputs)
        {
            output.filterMode = FilterMode.Point;
            output.wrapMode = TextureWrapMode.Clamp;
        }
        MakeQuad(m_Rock, 0);
        if (outputs.Length >= 3)
        {
            MakeQuad(OutputMaterial(m_Rock, outputs[1]), 1);
            MakeQuad(OutputMaterial(m_Rock, outputs[2]), 2);
        }
        MakeQuad(m_Refused, 3);
    }

    void Update()
    {
        if (m_Rock == null || m_Refused == null)
            return;
        if (!m_Logged)
        {
            if (m_Rock.isProcessing || m_Refused.isProcessing)
                return;
            m_Logged = true;
            LogMaterial(m_Rock);
            LogMaterial(m_Refused);
            MakeView();
            return;
        }
        if (++m_FramesShown == kScreenshotFrames && Array.IndexOf(Environment.GetCommandLineArgs(), "-batchmode") < 0)
        {
            ScreenCapture.CaptureScreenshot(kScreenshotName);
            Debug.Log("CloudGame|procedural|screenshot|" + kScreenshotName + "|" + Screen.width + "x" + Screen.height);
        }
    }
}
