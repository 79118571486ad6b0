// LateEvents: a camera of the script's own draws into the window (the sample scene's camera
// switched off meanwhile) over a solid background: its own cube renderer in the middle of the
// view, and command buffers after the image effects (event 19) and after everything (event 20)
// that draw the same cube mesh on the left and on the right, each in its own colour, with copies of
// the sample scene's unlit material (the second one names the camera's target first). The camera keeps the HDR a new camera has, so it draws through
// a texture of its own that the image-effect step copies into the window before the late events
// (the scene harness's late-events scenes draw straight into the back buffer). The capture
// ("LateEvents.png") must show all three cubes: the drawing test reads the cubes' centres and the
// corner on both devices.
using System.Collections;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class LateEventsDrawing : DrawingCheck
{
    public override string Name { get { return "LateEvents"; } }

    const float kHoldSeconds = 1f;

    /// The text asset the late-events drawing test puts into the resource index (its test names it
    /// too): other drawing runs skip the check.
    public const string MarkerPath = "checks/lateevents";

    const int kAfterImageEffectsEvent = 19;
    const int kAfterEverythingEvent = 20;
    const int kLayer = 10;
    const float kDistance = 5f;
    // The drawing test expects these colours and the cubes at these viewport points.
    static readonly Color kBackground = new Color(0.102f, 0.2f, 0.298f, 1f);
    static readonly Color kOwnColor = new Color(0.9f, 0.3f, 0.2f, 1f);
    static readonly Color kAfterEffectsColor = new Color(0.9f, 0.2f, 0.9f, 1f);
    static readonly Color kAfterEverythingColor = new Color(1f, 1f, 0.2f, 1f);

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

        GameObject eye = new GameObject("LateEvents camera");
        eye.transform.position = new Vector3(0f, 200f, 0f);
        Camera camera = eye.AddComponent<Camera>();
        camera.fieldOfView = 60f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 100f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = kBackground;
        camera.cullingMask = 1 << kLayer;
        camera.depth = sampleCamera.depth;
        // Both devices rasterise the cubes' edges alike only without multisampling.
        camera.allowMSAA = false;
        sampleCamera.enabled = false;

        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.layer = kLayer;
        cube.transform.position = camera.ViewportToWorldPoint(new Vector3(0.5f, 0.5f, kDistance));
        Material own = new Material(source);
        own.SetColor(colorID, kOwnColor);
        cube.GetComponent<Renderer>().sharedMaterial = own;
        Mesh mesh = cube.GetComponent<MeshFilter>().sharedMesh;

        Material[] late = { new Material(source), new Material(source) };
        late[0].SetColor(colorID, kAfterEffectsColor);
        late[1].SetColor(colorID, kAfterEverythingColor);
        CommandBuffer afterEffects = new CommandBuffer();
        afterEffects.name = "LateEvents after the image effects";
        afterEffects.DrawMesh(mesh, Matrix4x4.TRS(camera.ViewportToWorldPoint(new Vector3(0.2f, 0.5f, kDistance)), Quaternion.identity,
            Vector3.one), late[0], 0, 0);
        CommandBuffer afterEverything = new CommandBuffer();
        afterEverything.name = "LateEvents after everything";
        // As games often write it: the camera's target named before the draw.
        afterEverything.SetRenderTarget(BuiltinRenderTextureType.CameraTarget);
        afterEverything.DrawMesh(mesh, Matrix4x4.TRS(camera.ViewportToWorldPoint(new Vector3(0.8f, 0.5f, kDistance)), Quaternion.identity,
            Vector3.one), late[1], 0, 0);
        camera.AddCommandBuffer(kAfterImageEffectsEvent, afterEffects);
        camera.AddCommandBuffer(kAfterEverythingEvent, afterEverything);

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

        camera.RemoveAllCommandBuffers();
        afterEffects.Release();
        afterEverything.Release();
        Object.Destroy(cube);
        Object.Destroy(eye);
        sampleCamera.enabled = true;
        yield return null;
    }
}
