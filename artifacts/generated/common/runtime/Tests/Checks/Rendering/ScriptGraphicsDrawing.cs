// ScriptGraphics: the graphics members game scripts reach for first, in the sample scene.
// Shader.Find answers the scene's shader (the one the Player's material uses), the built-in
// "Standard" and a hidden built-in shader, and null for a name no shader has; Camera.main is the
// scene's camera on "Camera Rig"; material.color and mainTexture read back what was set and are
// the "_Color" and "_MainTex" properties, the string overloads reach the same properties as the
// IDs, an unknown name behaves as its new ID does, a destroyed material raises the same exception by
// name as by ID, a global set by name on Shader or in an executed command buffer reads back by ID;
// transform.forward of a 90 degree turn about y is (1, 0, 0).
// CameraEventBuffer: a command buffer added at CameraEvent.AfterEverything clears a disabled
// camera's 16 x 16 target (named BuiltinRenderTextureType.CameraTarget) to green after the camera
// drew its background, and removed again by the same event it no longer runs.
// FreshCullingGroup: a culling group made with new CullingGroup() and never enabled by the script,
// targeting the main camera, reports after one frame that its sphere at the scene's origin is
// visible and its sphere behind the camera is not, with an event for the visible one.
using System;
using System.Collections;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class ScriptGraphicsDrawing : DrawingCheck
{
    public override string Name { get { return "ScriptGraphics"; } }

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        CheckShaderLookup();
        CheckMainCamera();
        CheckMaterialMembers();
        CheckTransformAxes();
        yield return null;
    }

    static void CheckShaderLookup()
    {
        Shader scene = GameObject.Find("Player").GetComponent<Renderer>().sharedMaterial.shader;
        Check.True(scene != null, "the Player's material has its shader");
        Shader found = Shader.Find("Sample/Unlit");
        Check.True(found == scene, "Shader.Find answers the scene's shader, not " + (found == null ? "null" : found.name + " " + found.GetInstanceID())
            + " for " + scene.GetInstanceID());
        Check.Equal("Sample/Unlit", scene.name, "the scene shader's name");
        Check.True(Shader.Find("Standard") != null, "Shader.Find answers the built-in \"Standard\"");
        Check.True(Shader.Find("Hidden/BlitCopy") != null, "Shader.Find answers a hidden built-in shader");
        Check.True(Shader.Find("No/Such Shader") == null, "an unknown name answers null");
    }

    static void CheckMainCamera()
    {
        Camera rig = GameObject.Find("Camera Rig").GetComponent<Camera>();
        Check.True(Camera.main == rig, "Camera.main is the camera on \"Camera Rig\"");
        Check.Equal("MainCamera", rig.gameObject.tag, "the scene's camera is tagged");
    }

    static void CheckMaterialMembers()
    {
        Material material = new Material(Shader.Find("Sample/Unlit"));
        Color color = new Color(0.25f, 0.5f, 0.75f, 1f);
        material.color = color;
        Check.Equal(color, material.color, "material.color reads back");
        Check.Equal(color, material.GetColor("_Color"), "material.color is \"_Color\"");
        Check.Equal(color, material.GetColor(Shader.PropertyToID("_Color")), "by name and by ID alike");
        material.SetColor("_Color", Color.red);
        Check.Equal(Color.red, material.color, "SetColor by name");

        Texture2D texture = new Texture2D(2, 2);
        material.mainTexture = texture;
        Check.True(material.GetTexture("_MainTex") == texture, "mainTexture is \"_MainTex\"");
        material.mainTextureOffset = new Vector2(0.25f, 0.5f);
        material.mainTextureScale = new Vector2(2f, 3f);
        Check.Equal(new Vector2(0.25f, 0.5f), material.GetTextureOffset("_MainTex"), "mainTextureOffset");
        Check.Equal(new Vector2(2f, 3f), material.GetTextureScale("_MainTex"), "mainTextureScale");
        Check.True(material.HasProperty("_Color") && material.HasProperty("_MainTex"), "HasProperty by name");

        // A name no shader declares: a new ID, and the by-name calls answer as that ID does.
        const string unknown = "_ScriptGraphicsNoSuchProperty";
        Check.True(!material.HasProperty(unknown), "the shader has no such property");
        int unknownID = Shader.PropertyToID(unknown);
        Check.Equal(material.GetFloat(unknownID), material.GetFloat(unknown), "GetFloat of an unknown name");
        material.SetFloat(unknown, 3f);
        Check.Equal(material.HasProperty(unknownID), material.HasProperty(unknown), "HasProperty of an unknown name once set");
        Check.Equal(material.GetFloat(unknownID), material.GetFloat(unknown), "GetFloat of an unknown name once set");

        material.renderQueue = 2100;
        Check.Equal(2100, material.renderQueue, "renderQueue");
        material.EnableKeyword("SCRIPT_GRAPHICS_ON");
        Check.True(material.IsKeywordEnabled("SCRIPT_GRAPHICS_ON"), "EnableKeyword");
        material.DisableKeyword("SCRIPT_GRAPHICS_ON");
        Check.True(!material.IsKeywordEnabled("SCRIPT_GRAPHICS_ON"), "DisableKeyword");

        Material copy = new Material(Shader.Find("Sample/Unlit"));
        copy.CopyPropertiesFromMaterial(material);
        Check.Equal(Color.red, copy.color, "CopyPropertiesFromMaterial");

        Shader.SetGlobalColor("_ScriptGraphicsGlobal", Color.green);
        Check.Equal(Color.green, Shader.GetGlobalColor("_ScriptGraphicsGlobal"), "a global by name");
        CommandBuffer globals = new CommandBuffer();
        globals.SetGlobalFloat("_ScriptGraphicsBufferGlobal", 2.5f);
        Graphics.ExecuteCommandBuffer(globals);
        globals.Release();
        Check.Equal(2.5f, Shader.GetGlobalFloat(Shader.PropertyToID("_ScriptGraphicsBufferGlobal")), "a command buffer's global by name");

        Object.DestroyImmediate(copy);
        Object.DestroyImmediate(texture);
        Object.DestroyImmediate(material);
        Type byID = ThrownBy(() => material.SetColor(Shader.PropertyToID("_Color"), color));
        Type byName = ThrownBy(() => material.SetColor("_Color", color));
        Check.True(byID != null, "a destroyed material refuses SetColor");
        Check.Equal(byID, byName, "by name it raises what the ID form raises");
        Check.Equal(ThrownBy(() => material.GetFloat(unknownID)), ThrownBy(() => material.GetFloat(unknown)), "GetFloat too");
    }

    static Type ThrownBy(Action action)
    {
        try
        {
            action();
        }
        catch (Exception exception)
        {
            return exception.GetType();
        }
        return null;
    }

    static void CheckTransformAxes()
    {
        GameObject turned = new GameObject("ScriptGraphics turned");
        try
        {
            turned.transform.rotation = Quaternion.Euler(0f, 90f, 0f);
            ExpectNear(new Vector3(1f, 0f, 0f), turned.transform.forward, "forward of a 90 degree turn about y");
            ExpectNear(new Vector3(0f, 0f, -1f), turned.transform.right, "right of the turn");
            ExpectNear(new Vector3(0f, 1f, 0f), turned.transform.up, "up of the turn");
            turned.transform.forward = new Vector3(0f, 0f, -1f);
            ExpectNear(new Vector3(0f, 0f, -1f), turned.transform.forward, "forward set to -z");
            ExpectNear(new Vector3(0f, 1f, 0f), turned.transform.up, "up stays the world's");
            turned.transform.up = new Vector3(1f, 0f, 0f);
            ExpectNear(new Vector3(1f, 0f, 0f), turned.transform.up, "up set to +x");
            turned.transform.right = new Vector3(0f, 1f, 0f);
            ExpectNear(new Vector3(0f, 1f, 0f), turned.transform.right, "right set to +y");
        }
        finally
        {
            Object.DestroyImmediate(turned);
        }
    }

    public static void ExpectNear(Vector3 expected, Vector3 actual, string what)
    {
        if ((expected - actual).magnitude > 1e-5f)
            throw new CheckFailure(what + ": expected " + expected + ", got " + actual);
    }
}

public class CameraEventBufferDrawing : DrawingCheck
{
    public override string Name { get { return "CameraEventBuffer"; } }

    const int Side = 16;
    const int kEmptyLayer = 11;
    static readonly Color32 kBackground = new Color32(0, 0, 0, 255);
    static readonly Color32 kCleared = new Color32(0, 255, 0, 255);

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        RenderTexture target = new RenderTexture(Side, Side, 24);
        GameObject eye = new GameObject("CameraEventBuffer camera");
        Camera camera = eye.AddComponent<Camera>();
        camera.enabled = false;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = kBackground;
        camera.cullingMask = 1 << kEmptyLayer;
        camera.targetTexture = target;
        CommandBuffer buffer = new CommandBuffer();
        buffer.name = "CameraEventBuffer";
        // Into the camera's own target by its built-in kind, which the camera has active then anyway.
        buffer.SetRenderTarget(BuiltinRenderTextureType.CameraTarget);
        buffer.ClearRenderTarget(false, true, kCleared);
        Texture2D read = new Texture2D(Side, Side, TextureFormat.RGBA32, false);
        try
        {
            camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
            Check.Equal(1, camera.GetCommandBuffers(CameraEvent.AfterEverything).Length, "the buffer is listed at its event");
            Check.Equal(0, camera.GetCommandBuffers(CameraEvent.BeforeImageEffects).Length, "and at no other");
            camera.Render();
            Check.Equal(kCleared, CentrePixel(target, read), "the buffer ran after the camera's background");
            camera.RemoveCommandBuffer(CameraEvent.AfterEverything, buffer);
            Check.Equal(0, camera.commandBufferCount, "removed by its event");
            camera.Render();
            Check.Equal(kBackground, CentrePixel(target, read), "a removed buffer no longer runs");
        }
        finally
        {
            camera.RemoveAllCommandBuffers();
            buffer.Release();
            Object.Destroy(eye);
            Object.Destroy(read);
            target.Release();
        }
        yield return null;
    }

    static Color32 CentrePixel(RenderTexture target, Texture2D read)
    {
        RenderTexture.active = target;
        read.ReadPixels(new Rect(0f, 0f, Side, Side), 0, 0, false);
        RenderTexture.active = null;
        return read.GetPixels32()[(Side / 2) * Side + Side / 2];
    }
}

public class FreshCullingGroupDrawing : DrawingCheck
{
    public override string Name { get { return "FreshCullingGroup"; } }

    int m_VisibleEvents;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        Camera main = Camera.main;
        if (main == null)
            throw new CheckFailure("no main camera");
        // The scene's camera sits at (0, 3, -6) looking at the origin.
        BoundingSphere[] spheres = {
            new BoundingSphere(new Vector3(0f, 0f, 0f), 0.5f),
            new BoundingSphere(new Vector3(0f, 3f, -20f), 0.5f),
        };
        CullingGroup group = new CullingGroup();
        try
        {
            Check.True(group.enabled, "a new group is enabled");
            group.targetCamera = main;
            group.SetBoundingSpheres(spheres);
            group.SetBoundingSphereCount(spheres.Length);
            group.onStateChanged = OnStateChanged;
            yield return null;
            Check.True(group.IsVisible(0), "the sphere at the origin is visible after one frame");
            Check.True(!group.IsVisible(1), "the sphere behind the camera is not");
            Check.True(m_VisibleEvents > 0, "an event reported the visible sphere");
        }
        finally
        {
            group.Dispose();
        }
    }

    void OnStateChanged(CullingGroupEvent sphere)
    {
        if (sphere.index == 0 && sphere.isVisible)
            ++m_VisibleEvents;
    }
}
