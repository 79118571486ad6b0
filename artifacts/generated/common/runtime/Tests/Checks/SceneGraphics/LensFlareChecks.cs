// LensFlare on a real flare: brightness, fade speed, colour and flare read back while the
// component holds its manager slot, while disabled and after it is enabled again (the slot's copy
// itself has no reader in scripts), and a destroyed component.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class LensFlareChecks : GraphicsCheckGroup
{
    public override string Name { get { return "LensFlare"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("LensFlareChecks");
        LensFlare lensFlare = owner.AddComponent<LensFlare>();
        Check.True(lensFlare != null, "a lens flare is added");
        Check.Equal(null, lensFlare.flare, "no flare yet");

        lensFlare.brightness = 0.5f;
        lensFlare.fadeSpeed = 7f;
        lensFlare.color = new Color(0.25f, 0.5f, 0.75f, 1f);
        Check.Equal(0.5f, lensFlare.brightness, "the brightness");
        Check.Equal(7f, lensFlare.fadeSpeed, "the fade speed");
        Check.Equal(0.75f, lensFlare.color.b, "the colour");

        lensFlare.enabled = false;
        lensFlare.brightness = 0.125f;
        lensFlare.color = new Color(1f, 0f, 0.5f, 1f);
        lensFlare.enabled = true;
        Check.Equal(0.125f, lensFlare.brightness, "a brightness set while disabled");
        Check.Equal(0.5f, lensFlare.color.b, "a colour set while disabled");
        lensFlare.flare = null;
        Check.Equal(null, lensFlare.flare, "a null flare");

        Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => lensFlare.brightness = 1f, null, "a destroyed lens flare");
    }
}
