// CustomRenderTexture: the zone struct's size, and a texture without its engine object raising
// the zone list's own message before anything else, then the message-less null reference.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QueltEngine;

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
    }
}
