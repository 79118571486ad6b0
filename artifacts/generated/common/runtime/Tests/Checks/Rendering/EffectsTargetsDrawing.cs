// EffectsTargets: what a game draws on its first post-processing effect and render texture. The
// sample scene's camera gets an OnRenderImage tint through a copy of the Lantern's material (whose
// shader tests the depth), command buffers after the image effects (event 19) and after everything
// (event 20) that draw the Lantern's mesh in the sky in magenta and in yellow, and a second camera
// renders the scene
// into a render texture that a quad in the bottom right of the view shows (uv (0, 0) at its
// bottom left). The capture ("EffectsTargets.png") is compared between the OpenGL and the Vulkan
// run by the drawing test; everything is put back afterwards.
using System.Collections;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

/// The camera's image effect: the picture through a material.
public class EffectsTargetsTint : MonoBehaviour
{
    public Material material;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Graphics.Blit(source, destination, material);
    }
}

public class EffectsTargetsDrawing : DrawingCheck
{
    public override string Name { get { return "EffectsTargets"; } }

    /// The text asset the drawing test puts into the resource index (its test names it too): other
    /// drawing runs skip the check.
    public const string MarkerPath = "checks/effectstargets";

    const int kAfterImageEffectsEvent = 19;
    const int kAfterEverythingEvent = 20;
    // The quad's layer, which the texture's camera leaves out (it would sample what it draws).
    const int kQuadLayer = 9;
    const int kTextureSide = 128;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        if (Resources.Load<TextAsset>(MarkerPath) == null)
            yield break;
        Camera camera = GameObject.Find("Camera Rig").GetComponent<Camera>();
        GameObject lantern = GameObject.Find("Lantern");
        if (camera == null || lantern == null)
            throw new CheckFailure("the sample scene's camera or Lantern is missing");
        Material source = lantern.GetComponent<Renderer>().sharedMaterial;
        Mesh lanternMesh = lantern.GetComponent<MeshFilter>().sharedMesh;
        if (source == null || lanternMesh == null)
            throw new CheckFailure("the Lantern has no material or mesh");
        int colorID = Shader.PropertyToID("_Color");
        int cullingMask = camera.cullingMask;
        camera.cullingMask = cullingMask | (1 << kQuadLayer);

        Material tint = new Material(source);
        tint.SetColor(colorID, new Color(1f, 0.75f, 0.5f, 1f));
        EffectsTargetsTint effect = camera.gameObject.AddComponent<EffectsTargetsTint>();
        effect.material = tint;

        // In the sky of the top left, at about the Lantern's distance.
        Transform view = camera.transform;
        float lanternDistance = (lantern.transform.position - view.position).magnitude;
        Vector3 scale = lantern.transform.lossyScale * 0.6f;
        Material[] late = { new Material(source), new Material(source) };
        late[0].SetColor(colorID, new Color(0.9f, 0.2f, 0.9f, 1f));
        late[1].SetColor(colorID, new Color(1f, 1f, 0.2f, 1f));
        CommandBuffer afterEffects = new CommandBuffer();
        afterEffects.name = "EffectsTargets after the image effects";
        afterEffects.DrawMesh(lanternMesh,
            Matrix4x4.TRS(camera.ViewportToWorldPoint(new Vector3(0.2f, 0.75f, lanternDistance)), view.rotation, scale), late[0], 0, 0);
        CommandBuffer afterEverything = new CommandBuffer();
        afterEverything.name = "EffectsTargets after everything";
        afterEverything.DrawMesh(lanternMesh,
            Matrix4x4.TRS(camera.ViewportToWorldPoint(new Vector3(0.25f, 0.75f, lanternDistance + 2f)), view.rotation, scale), late[1], 0, 0);
        camera.AddCommandBuffer(kAfterImageEffectsEvent, afterEffects);
        camera.AddCommandBuffer(kAfterEverythingEvent, afterEverything);

        // The texture's camera sees the scene from a little to the left and above.
        RenderTexture texture = new RenderTexture(kTextureSide, kTextureSide, 24);
        GameObject textureEye = new GameObject("EffectsTargets texture camera");
        textureEye.transform.position = view.TransformPoint(new Vector3(-0.5f, 0.5f, 0f));
        textureEye.transform.rotation = view.rotation;
        Camera textureCamera = textureEye.AddComponent<Camera>();
        textureCamera.fieldOfView = camera.fieldOfView;
        textureCamera.nearClipPlane = camera.nearClipPlane;
        textureCamera.farClipPlane = camera.farClipPlane;
        textureCamera.clearFlags = CameraClearFlags.SolidColor;
        textureCamera.backgroundColor = new Color(0.1f, 0.1f, 0.3f, 1f);
        textureCamera.cullingMask = cullingMask & ~(1 << kQuadLayer);
        textureCamera.depth = camera.depth - 1f;
        textureCamera.targetTexture = texture;

        Material shown = new Material(source);
        shown.SetColor(colorID, Color.white);
        shown.SetTexture(Shader.PropertyToID("_MainTex"), texture);
        GameObject quad = new GameObject("EffectsTargets quad");
        quad.layer = kQuadLayer;
        float distance = camera.nearClipPlane + 1f;
        quad.AddComponent<MeshFilter>().sharedMesh = EffectsTargetsQuad(
            camera.ViewportToWorldPoint(new Vector3(0.6f, 0.05f, distance)), camera.ViewportToWorldPoint(new Vector3(0.95f, 0.05f, distance)),
            camera.ViewportToWorldPoint(new Vector3(0.6f, 0.4f, distance)), camera.ViewportToWorldPoint(new Vector3(0.95f, 0.4f, distance)));
        quad.AddComponent<MeshRenderer>().sharedMaterial = shown;

        // Two frames drawn with all of it, then the capture at the end of the next.
        yield return null;
        yield return null;
        ScreenCapture.CaptureScreenshot(Name + ".png");
        yield return null;
        yield return null;

        camera.RemoveAllCommandBuffers();
        afterEffects.Release();
        afterEverything.Release();
        Object.Destroy(effect);
        Object.Destroy(quad);
        Object.Destroy(textureEye);
        Object.Destroy(texture);
        camera.cullingMask = cullingMask;
        yield return null;
    }

    // The quad's corners bottom left, bottom right, top left, top right, wound both ways so that it
    // faces the camera whichever way the renderer culls.
    static Mesh EffectsTargetsQuad(Vector3 bottomLeft, Vector3 bottomRight, Vector3 topLeft, Vector3 topRight)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { bottomLeft, bottomRight, topLeft, topRight };
        mesh.uv = new Vector2[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f) };
        mesh.triangles = new int[] { 0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1 };
        return mesh;
    }
}
