// GLQuads: immediate-mode quads drawn with a material's pass. An added camera draws a red quad
// over the whole of the fixture's 64 x 64 render texture in its OnPostRender; the scene's camera
// then samples that texture onto a quad filling the screen's lower-left 64 x 64 pixels, which the
// harness reads back from the capture as red.
using System;
using System.Collections;
using System.Reflection;
using QueltEngine;
using Object = QueltEngine.Object;

public class GLQuadsDrawing : DrawingCheck
{
    public override string Name { get { return "GLQuads"; } }

    /// The render texture the drawing test puts into the resource index (its test names it too).
    public const string TargetPath = "checks/glquads-target";

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        // Only the GL drawing test gives the game the texture: other drawing runs skip the check.
        RenderTexture target = Resources.Load<RenderTexture>(TargetPath);
        if (target == null)
            yield break;
        GameObject lantern = GameObject.Find("Lantern");
        GameObject rig = GameObject.Find("Camera Rig");
        if (lantern == null || rig == null)
            throw new CheckFailure("the sample scene's Lantern or Camera Rig is missing");
        // The Lantern's material samples a white texture: tinted red it draws red, and with the
        // render texture in place of its texture and a white tint it shows the texture as it is.
        Material source = lantern.GetComponent<Renderer>().sharedMaterial;
        int colorID = (int)PrivateCalls.Call(typeof(Shader), "PropertyToID", "_Color");
        int textureID = (int)PrivateCalls.Call(typeof(Shader), "PropertyToID", "_MainTex");
        Material red = new Material(source);
        red.SetColor(colorID, Color.red);
        Material shown = new Material(source);
        shown.SetTexture(textureID, target);
        shown.SetColor(colorID, Color.white);

        GameObject offscreen = new GameObject("GLQuads target camera");
        Camera camera = offscreen.AddComponent<Camera>();
        // Before the scene's camera, into the texture, cleared to black, drawing no layer.
        GLQuadsCameraSetting(camera, "depth", -1f);
        GLQuadsCameraSetting(camera, "targetTexture", target);
        GLQuadsCameraSetting(camera, "clearFlags", 2);
        GLQuadsCameraSetting(camera, "backgroundColor", new Color(0f, 0f, 0f, 1f));
        GLQuadsCameraSetting(camera, "cullingMask", 0);
        GLQuadsTargetDrawer targetDrawer = offscreen.AddComponent<GLQuadsTargetDrawer>();
        targetDrawer.material = red;
        GLQuadsScreenDrawer screenDrawer = rig.AddComponent<GLQuadsScreenDrawer>();
        screenDrawer.material = shown;

        // Each frame from now on draws the texture and samples it; the second one on is captured.
        yield return null;
        yield return null;
        ScreenCapture.CaptureScreenshot("GLQuads.png");
        yield return null;
        yield return null;
        if (targetDrawer.drawn == 0 || screenDrawer.drawn == 0)
            throw new CheckFailure("drawn into the texture " + targetDrawer.drawn + " times, onto the screen " + screenDrawer.drawn);
        Debug.Log("GLQuads: drawn into the texture and onto the screen");
        Object.Destroy(screenDrawer);
        Object.Destroy(offscreen);
        yield return null;
    }

    // The camera's settings and the property IDs are other families' calls: reached by reflection,
    // as the other checks reach calls they do not own, so that this check builds on its own.
    static void GLQuadsCameraSetting(Camera camera, string name, object value)
    {
        PropertyInfo property = typeof(Camera).GetProperty(name);
        if (property == null)
            throw new CheckFailure("Camera has no property " + name);
        property.SetValue(camera, property.PropertyType.IsEnum ? Enum.ToObject(property.PropertyType, value) : value, null);
    }

    // The scene camera's pixel rectangle (read by reflection, as above).
    public static Rect GLQuadsCameraPixelRect(Camera camera)
    {
        PropertyInfo property = typeof(Camera).GetProperty("pixelRect");
        if (property == null)
            throw new CheckFailure("Camera has no property pixelRect");
        return (Rect)property.GetValue(camera, null);
    }
}

/// Draws a quad over the whole target of its camera with the given material's first pass.
public class GLQuadsTargetDrawer : MonoBehaviour
{
    public Material material;
    public int drawn;

    void OnPostRender()
    {
        if (material == null || !material.SetPass(0))
            return;
        GL.PushMatrix();
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
        GL.Vertex3(0f, 0f, 0f);
        GL.Vertex3(0f, 1f, 0f);
        GL.Vertex3(1f, 1f, 0f);
        GL.Vertex3(1f, 0f, 0f);
        GL.End();
        GL.PopMatrix();
        ++drawn;
    }
}

/// Draws the material's texture onto a quad filling the lower-left 64 x 64 pixels of the screen.
public class GLQuadsScreenDrawer : MonoBehaviour
{
    public Material material;
    public int drawn;

    void OnPostRender()
    {
        if (material == null || !material.SetPass(0))
            return;
        GL.PushMatrix();
        GL.Viewport(new Rect(0f, 0f, 64f, 64f));
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
        GL.TexCoord2(0f, 0f);
        GL.Vertex3(0f, 0f, 0f);
        GL.TexCoord2(0f, 1f);
        GL.Vertex3(0f, 1f, 0f);
        GL.TexCoord2(1f, 1f);
        GL.Vertex3(1f, 1f, 0f);
        GL.TexCoord2(1f, 0f);
        GL.Vertex3(1f, 0f, 0f);
        GL.End();
        GL.PopMatrix();
        // Later drawing of the frame keeps the camera's own viewport.
        GL.Viewport(GLQuadsDrawing.GLQuadsCameraPixelRect(GetComponent<Camera>()));
        ++drawn;
    }
}
