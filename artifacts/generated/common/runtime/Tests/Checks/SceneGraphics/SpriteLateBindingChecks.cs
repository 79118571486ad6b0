// A packed sprite bound late to its atlas, as a game does it: a handler of
// SpriteAtlasManager.atlasRequested loads the atlas of the tag it is asked for and hands it to the
// callback. Loading the resources' late-bound sprite (tagged "late", bound to no atlas) asks for its
// tag; a sprite renderer drawing it into a render texture shows the sprite's own red texture, and no
// request is raised before the engine's next frame. There the engine raises the request once, for
// "late", the handler's atlas binds the sprite, and the same draw shows the atlas page's blue at the
// sprite's place in it. That part runs a frame later, after the group has passed: its outcome is
// logged as "SpriteLateBindingChecks: ...", which the harness expects once.
using System;
using System.Collections;
using QueltEngine;
using QueltEngine.U2D;
using Object = QueltEngine.Object;

public class SpriteLateBindingChecks : GraphicsCheckGroup
{
    public override string Name { get { return "SpriteLateBinding"; } }

    const string kSpritePath = "spritechecks/late";
    const int Side = 8;
    const int kLayer = 12;
    static readonly Vector3 kEye = new Vector3(0f, 3000f, 0f);
    static readonly Color32 kOwnColor = new Color32(200, 40, 40, 255);
    static readonly Color32 kAtlasColor = new Color32(40, 80, 200, 255);

    static int s_Requests;
    static string s_RequestedTags = "";

    static void OnAtlasRequested(string tag, Action<SpriteAtlas> register)
    {
        ++s_Requests;
        s_RequestedTags += (s_RequestedTags.Length == 0 ? "" : " ") + tag;
        register(Resources.Load<SpriteAtlas>("spritechecks/" + tag + "atlas"));
    }

    // The renderer's sprite seen through the camera: the centre pixel of the target.
    static Color32 Draw(Camera camera, RenderTexture target, Texture2D read)
    {
        camera.Render();
        RenderTexture.active = target;
        read.ReadPixels(new Rect(0f, 0f, Side, Side), 0, 0, false);
        RenderTexture.active = null;
        return read.GetPixels32()[(Side / 2) * Side + Side / 2];
    }

    static bool Close(Color32 expected, Color32 actual)
    {
        return Math.Abs(expected.r - actual.r) <= 1 && Math.Abs(expected.g - actual.g) <= 1 && Math.Abs(expected.b - actual.b) <= 1;
    }

    public override void Run()
    {
        s_Requests = 0;
        s_RequestedTags = "";
        SpriteAtlasManager.atlasRequested += OnAtlasRequested;
        Sprite sprite = Resources.Load<Sprite>(kSpritePath);
        Check.True(sprite != null, "the late-bound sprite loads");

        GameObject drawn = new GameObject("SpriteLateBindingChecks sprite");
        drawn.layer = kLayer;
        drawn.transform.position = kEye + new Vector3(0f, 0f, 1f);
        SpriteRenderer renderer = drawn.AddComponent<SpriteRenderer>();
        renderer.sharedMaterial = new Material(Shader.Find("Sample/Unlit"));
        renderer.sprite = sprite;
        GameObject eye = new GameObject("SpriteLateBindingChecks camera");
        eye.transform.position = kEye;
        Camera camera = eye.AddComponent<Camera>();
        camera.enabled = false;
        camera.orthographic = true;
        // The sprite is 0.16 units a side at 100 pixels a unit: its middle fills the view.
        camera.orthographicSize = 0.04f;
        camera.nearClipPlane = 0.1f;
        camera.farClipPlane = 10f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = Color.black;
        camera.cullingMask = 1 << kLayer;
        RenderTexture target = new RenderTexture(Side, Side, 16);
        camera.targetTexture = target;
        Texture2D read = new Texture2D(Side, Side, TextureFormat.RGBA32, false);

        Color32 before = Draw(camera, target, read);
        Check.True(Close(kOwnColor, before), "before its atlas the sprite draws its own texture " + kOwnColor + ", it shows " + before);
        Check.Equal(0, s_Requests, "requests raised before the engine's next frame");
        host.StartCoroutine(AfterTheRequest(sprite, drawn, eye, camera, target, read));
    }

    static IEnumerator AfterTheRequest(Sprite sprite, GameObject drawn, GameObject eye, Camera camera, RenderTexture target, Texture2D read)
    {
        yield return null;
        string outcome;
        try
        {
            Color32 after = Draw(camera, target, read);
            if (s_Requests != 1 || s_RequestedTags != "late")
                outcome = "the engine raised " + s_Requests + " requests, for \"" + s_RequestedTags + "\"";
            else if (!Close(kAtlasColor, after))
                outcome = "bound to the handler's atlas the sprite should draw its page " + kAtlasColor + ", it shows " + after;
            else if (sprite.textureRect != new Rect(0f, 16f, 16f, 16f))
                outcome = "the bound sprite's rectangle in the page is " + sprite.textureRect;
            else
                outcome = "the engine asked for \"late\" once, and the sprite drew from the atlas the handler handed back";
        }
        catch (Exception exception)
        {
            outcome = "the draw after the request threw " + exception.GetType().Name + ": " + exception.Message;
        }
        Debug.Log("SpriteLateBindingChecks: " + outcome);
        SpriteAtlasManager.atlasRequested -= OnAtlasRequested;
        Object.Destroy(drawn);
        Object.Destroy(eye);
        Object.Destroy(read);
        target.Release();
    }
}
