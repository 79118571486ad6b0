// LODGroup: ten levels clamped to eight with the warning, heights out of order refused (the old
// levels kept), heights and fade widths clamped, renderers in and out, the static duration's
// refusal and a destroyed group.
using System;
using System.Runtime.InteropServices;
using QueltEngine;
using Object = QueltEngine.Object;

public class LODGroupChecks : GraphicsCheckGroup
{
    public override string Name { get { return "LODGroup"; } }

    public override void Run()
    {
        Check.Equal(16, Marshal.SizeOf(typeof(LOD)), "a LOD crosses as 16 bytes");
        GameObject owner = new GameObject("LODGroupChecks");
        LODGroup group = owner.AddComponent<LODGroup>();
        MeshRenderer renderer = owner.AddComponent<MeshRenderer>();
        Check.True(group != null, "an LOD group is added");

        LOD[] ten = new LOD[10];
        for (int i = 0; i < ten.Length; ++i)
            ten[i] = new LOD(0.9f - 0.08f * i, new Renderer[] { renderer });
        group.SetLODs(ten);
        Check.Equal(8, group.lodCount, "ten levels keep the first eight");

        group.SetLODs(new LOD[] { new LOD(0.6f, null), new LOD(0.3f, null), new LOD(0.3f, null) });
        Check.Equal(8, group.lodCount, "heights (0.6, 0.3, 0.3) are refused and the old levels kept");

        LOD first = new LOD(1.5f, new Renderer[] { renderer, null });
        first.fadeTransitionWidth = 2f;
        group.SetLODs(new LOD[] { first, new LOD(0.5f, null) });
        LOD[] read = group.GetLODs();
        Check.Equal(2, read.Length, "two levels");
        Check.Equal(1f, read[0].screenRelativeTransitionHeight, "a height of 1.5 becomes 1");
        Check.Equal(1f, read[0].fadeTransitionWidth, "a fade width of 2 becomes 1");
        Check.Equal(0.5f, read[1].screenRelativeTransitionHeight, "the second height");
        Check.Equal(2, read[0].renderers.Length, "the renderers of the first level");
        Check.Equal(renderer, read[0].renderers[0], "the renderer comes back");
        Check.Equal(null, read[0].renderers[1], "a null renderer stays null");
        Check.Equal(0, read[1].renderers.Length, "no renderers: an empty array");

        group.SetLODs(new LOD[0]);
        Check.Equal(0, group.lodCount, "an empty array leaves no levels");

        Check.Throws<ArgumentException>(() => LODGroup.crossFadeAnimationDuration = 0f, "Duration must be positive.",
            "a duration of 0");
        float duration = LODGroup.crossFadeAnimationDuration;
        LODGroup.crossFadeAnimationDuration = 0.25f;
        Check.Equal(0.25f, LODGroup.crossFadeAnimationDuration, "the duration is stored");
        LODGroup.crossFadeAnimationDuration = duration;

        Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => { float size = group.size; }, null, "size of a destroyed group");
    }
}
