// CustomRenderTexture: the zone struct's size, and a texture without its engine object raising
// the zone list's own message before anything else, then the message-less null reference. Then
// the game's stored texture (scripts cannot make one): its stored settings, zone and material as
// loaded, a pass its material lacks refused with the texture's warning, and 300 updates requested
// at once, of which the update manager runs 256 in this frame's step (with its warning); the next
// frame reads the zone full and the rest as the initialisation left it, and logs what it read.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QueltEngine;
using Object = QueltEngine.Object;

public class CustomRenderTextureChecks : GraphicsCheckGroup
{
    public override string Name { get { return "CustomRenderTexture"; } }

    public override void Run()
    {
        Check.Equal(36, Marshal.SizeOf(typeof(CustomRenderTextureUpdateZone)), "an update zone is 36 bytes");
        // Scripts cannot make these textures: a wrapper without its engine object stands for one
        // whose texture is gone.
        CustomRenderTexture gone = (CustomRenderTexture)Activator.CreateInstance(typeof(CustomRenderTexture), true);
        Check.Throws<NullReferenceException>(() => gone.GetUpdateZones(null), "updateZones is null", "a null zone list");
        Check.Throws<NullReferenceException>(() => gone.GetUpdateZones(new List<CustomRenderTextureUpdateZone>()), "",
            "the zones of a missing texture");
        Check.Throws<NullReferenceException>(() => gone.SetUpdateZones(null), "", "setting the zones of a missing texture");
        Check.Throws<NullReferenceException>(() => gone.Update(1), "", "Update of a missing texture");
        Check.Throws<NullReferenceException>(() => { Material m = gone.material; }, "", "material of a missing texture");
        Check.Throws<NullReferenceException>(() => { Color c = gone.initializationColor; }, "",
            "initializationColor of a missing texture");
        Check.Throws<NullReferenceException>(() => gone.shaderPass = 1, "", "shaderPass of a missing texture");
        CheckStoredTexture();
    }

    /// The game's custom render texture (the check harness's test names it too).
    public const string StoredPath = "crtchecks/counter";
    const int StoredSide = 16;

    void CheckStoredTexture()
    {
        CustomRenderTexture stored = Resources.Load<CustomRenderTexture>(StoredPath);
        Check.True(stored != null, "the stored custom render texture loads");
        Check.Equal("counter", stored.name, "the stored texture's name");
        Check.Equal(StoredSide, stored.width, "the stored width");
        Check.Equal(StoredSide, stored.height, "the stored height");
        Check.True(stored.material != null, "the stored material loads with it");
        Check.Equal("Test/CRTCounter", stored.material.shader.name, "the stored material's shader");
        Check.Equal(CustomRenderTextureUpdateMode.OnDemand, stored.updateMode, "the stored update mode");
        Check.Equal(CustomRenderTextureUpdateMode.OnLoad, stored.initializationMode, "the stored initialisation mode");
        Check.True(stored.doubleBuffered, "the stored texture is double buffered");
        Check.Equal(new Color(0f, 0f, 0f, 0f), stored.initializationColor, "the stored initialisation colour");
        Check.Equal(CustomRenderTextureUpdateZoneSpace.Normalized, stored.updateZoneSpace, "the stored zone space");
        Check.Equal(0, stored.anisoLevel, "the stored anisotropic level");
        List<CustomRenderTextureUpdateZone> zones = new List<CustomRenderTextureUpdateZone>();
        stored.GetUpdateZones(zones);
        Check.Equal(1, zones.Count, "the stored zones");
        Check.Equal(new Vector3(0.25f, 0.5f, 0.5f), zones[0].updateZoneCenter, "the stored zone's centre");
        Check.Equal(new Vector3(0.5f, 1f, 1f), zones[0].updateZoneSize, "the stored zone's size");
        Check.Equal(-1, zones[0].passIndex, "the stored zone draws the texture's pass");

        // "Test/CRTCounter" has one pass.
        stored.shaderPass = 3;
        Check.Equal(0, stored.shaderPass, "a pass the material lacks becomes 0");

        stored.Update(300);
        host.StartCoroutine(ReadAfterTheUpdates(stored));
    }

    static IEnumerator ReadAfterTheUpdates(CustomRenderTexture texture)
    {
        yield return null;
        RenderTexture.active = texture;
        Texture2D read = new Texture2D(StoredSide, StoredSide, TextureFormat.RGBA32, false);
        read.ReadPixels(new Rect(0f, 0f, StoredSide, StoredSide), 0, 0, false);
        RenderTexture.active = null;
        Color32[] texels = read.GetPixels32();
        Object.Destroy(read);
        // The zone is the left half: texel 2 of a row inside, texel 13 outside.
        Color32 inside = texels[8 * StoredSide + 2];
        Color32 outside = texels[8 * StoredSide + 13];
        Debug.Log("CustomRenderTextureChecks: after the updates the zone reads " + inside.r + " " + inside.a + ", the rest " +
            outside.r + " " + outside.a);
    }
}
