// Gradient: default white, the blended grey between black and white, fixed mode, refused key
// arrays, and "GetRef" for a gradient without native data.
using System;
using System.Runtime.Serialization;
using QueltEngine;

public class GradientChecks : CheckGroup
{
    public override string Name { get { return "Gradient"; } }

    static GradientColorKey[] BlackToWhite()
    {
        return new GradientColorKey[] { new GradientColorKey(Color.black, 0f), new GradientColorKey(Color.white, 1f) };
    }

    public override void Run()
    {
        Gradient gradient = new Gradient();
        Color white = gradient.Evaluate(0.3f);
        Check.True(white.r == 1f && white.g == 1f && white.b == 1f && white.a == 1f, "a new gradient is opaque white: " + white);

        gradient.colorKeys = BlackToWhite();
        Color grey = gradient.Evaluate(0.25f);
        Check.True(grey.r == 0.25f && grey.g == 0.25f && grey.b == 0.25f && grey.a == 1f, "black to white at 0.25 is grey 0.25: " + grey);

        gradient.mode = GradientMode.Fixed;
        Check.Equal(GradientMode.Fixed, gradient.mode, "the mode is stored");
        Check.Equal(1f, gradient.Evaluate(0.1f).r, "fixed mode after time 0 is the second key");
        Check.Equal(0f, gradient.Evaluate(0f).r, "fixed mode at time 0 is the first key");
        gradient.mode = GradientMode.Blend;

        GradientColorKey[] nine = new GradientColorKey[9];
        for (int i = 0; i < nine.Length; ++i)
            nine[i] = new GradientColorKey(new Color(0.5f, 0f, 0f), i / 8f);
        gradient.colorKeys = nine;
        Check.Equal(2, gradient.colorKeys.Length, "nine colour keys are refused and the old ones kept");
        gradient.colorKeys = null;
        Check.Equal(2, gradient.colorKeys.Length, "a null key array changes nothing");
        gradient.SetKeys(BlackToWhite(), new GradientAlphaKey[] { new GradientAlphaKey(0.2f, 0f), new GradientAlphaKey(0.6f, 1f) });
        GradientColorKey[] colors = gradient.colorKeys;
        Check.True(colors[0].color.a == 1f && colors[1].color.a == 1f, "colour keys read back with alpha 1");
        Check.True(Math.Abs(gradient.Evaluate(0.5f).a - 0.4f) < 1e-6f, "alpha keys blend");
        Check.Equal(2, gradient.alphaKeys.Length, "alpha keys read back");

        Gradient detached = (Gradient)FormatterServices.GetUninitializedObject(typeof(Gradient));
        Check.Throws<NullReferenceException>(() => detached.Evaluate(0f), "GetRef", "Evaluate without native data");
        Check.Throws<NullReferenceException>(() => { GradientMode mode = detached.mode; }, "GetRef", "mode without native data");
        Check.Throws<NullReferenceException>(() => { detached.colorKeys = BlackToWhite(); }, "GetRef", "colorKeys without native data");
        detached.colorKeys = null;
    }
}
