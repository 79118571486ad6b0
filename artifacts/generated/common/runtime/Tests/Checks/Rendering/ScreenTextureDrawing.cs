// ScreenTexture: what a mirror, a minimap or a monitor does. A camera of the script's own renders
// a red quad over the upper half of its view, over a blue background, into a render texture; a
// second camera draws into the window (the sample scene's camera switched off meanwhile) over a
// grey background and sees a quad in the middle of its view, uv (0, 0) at its bottom left,
// that shows the texture through a copy of the sample scene's unlit material. The capture
// ("ScreenTexture.png") must show red above blue: the drawing test reads both halves on both
// devices. Neither camera has HDR or multisampling, so each draws straight into its target: a
// camera that draws through a texture of its own and copies it out turns a picture drawn upside
// down the right way again.
using System.Collections;
using QueltEngine;
using Object = QueltEngine.Object;

public class ScreenTextureDrawing : DrawingCheck
{
    public override string Name { get { return "ScreenTexture"; } }

    const float kHoldSeconds = 1f;

    /// The text asset the screen-texture drawing test puts into the resource index (its test names
    /// it too): other drawing runs skip the check.
    public const string MarkerPath = "checks/screentexture";

    const int kScreenLayer = 10;
    const int kTextureLayer = 11;
    const int kTextureSide = 64;
    const float kDistance = 4f;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        if (Resources.Load<TextAsset>(MarkerPath) == null)
            yield break;
        Camera sampleCamera = GameObject.Find("Camera Rig").GetComponent<Camera>();
        GameObject lantern = GameObject.Find("Lantern");
        if (sampleCamera == null || lantern == null)
            throw new CheckFailure("the sample scene's camera or Lantern is missing");
        Material source = lantern.GetComponent<Renderer>().sharedMaterial;
        if (source == null)
            throw new CheckFailure("the Lantern has no material");
        int colorID = Shader.PropertyToID("_Color");

        RenderTexture texture = new RenderTexture(kTextureSide, kTextureSide, 24);
        texture.filterMode = FilterMode.Point;
        GameObject textureEye = new GameObject("ScreenTexture texture camera");
        textureEye.transform.position = new Vector3(0f, 200f, 0f);
        Camera textureCamera = MakeCamera(textureEye, Color.blue, kTextureLayer, sampleCamera.depth - 1f);
        textureCamera.targetTexture = texture;
        textureCamera.allowHDR = false;
        textureCamera.allowMSAA = false;
        GameObject screenEye = new GameObject("ScreenTexture camera");
        screenEye.transform.position = new Vector3(0f, 300f, 0f);
        Camera screenCamera = MakeCamera(screenEye, new Color(0.5f, 0.5f, 0.5f, 1f), kScreenLayer, sampleCamera.depth);
        screenCamera.allowHDR = false;
        screenCamera.allowMSAA = false;
        sampleCamera.enabled = false;

        // The red quad over the upper half of the texture's view, past its sides.
        Material red = new Material(source);
        red.SetColor(colorID, Color.red);
        GameObject upper = MakeQuad("ScreenTexture red quad", kTextureLayer, red,
            textureCamera.ViewportToWorldPoint(new Vector3(-0.5f, 0.5f, kDistance)), textureCamera.ViewportToWorldPoint(new Vector3(1.5f, 0.5f, kDistance)),
            textureCamera.ViewportToWorldPoint(new Vector3(-0.5f, 1.5f, kDistance)), textureCamera.ViewportToWorldPoint(new Vector3(1.5f, 1.5f, kDistance)));
        // The screen's quad over the middle of the window, from a quarter to three quarters.
        Material shown = new Material(source);
        shown.SetColor(colorID, Color.white);
        shown.SetTexture(Shader.PropertyToID("_MainTex"), texture);
        GameObject screen = MakeQuad("ScreenTexture screen quad", kScreenLayer, shown,
            screenCamera.ViewportToWorldPoint(new Vector3(0.25f, 0.25f, kDistance)), screenCamera.ViewportToWorldPoint(new Vector3(0.75f, 0.25f, kDistance)),
            screenCamera.ViewportToWorldPoint(new Vector3(0.25f, 0.75f, kDistance)), screenCamera.ViewportToWorldPoint(new Vector3(0.75f, 0.75f, kDistance)));

        // Two frames drawn with all of it, then the capture at the end of the next.
        yield return null;
        yield return null;
        ScreenCapture.CaptureScreenshot(Name + ".png");
        yield return null;
        yield return null;
        // The same frame stays on screen a while, for the test to read the window.
        Debug.Log(Name + " holds the frame");
        float holdEnd = Time.realtimeSinceStartup + kHoldSeconds;
        while (Time.realtimeSinceStartup < holdEnd)
            yield return null;

        Object.Destroy(upper);
        Object.Destroy(screen);
        Object.Destroy(textureEye);
        Object.Destroy(screenEye);
        Object.Destroy(texture);
        sampleCamera.enabled = true;
        yield return null;
    }

    static Camera MakeCamera(GameObject eye, Color background, int layer, float depth)
    {
        Camera camera = eye.AddComponent<Camera>();
        camera.fieldOfView = 60f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 100f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = background;
        camera.cullingMask = 1 << layer;
        camera.depth = depth;
        return camera;
    }

    // A quad of the corners bottom left, bottom right, top left, top right with uv (0, 0) to
    // (1, 1), wound both ways so that it faces the camera whichever way the renderer culls.
    static GameObject MakeQuad(string name, int layer, Material material, Vector3 bottomLeft, Vector3 bottomRight, Vector3 topLeft,
        Vector3 topRight)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { bottomLeft, bottomRight, topLeft, topRight };
        mesh.uv = new Vector2[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f) };
        mesh.triangles = new int[] { 0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1 };
        GameObject quad = new GameObject(name);
        quad.layer = layer;
        quad.AddComponent<MeshFilter>().sharedMesh = mesh;
        quad.AddComponent<MeshRenderer>().sharedMaterial = material;
        return quad;
    }
}
