// The GUI texture component as scripts see it: its borders come out as a fresh offset each time
// and go in only when assigned, its inset and colour read back what was set, and a destroyed one
// raises an empty NullReferenceException (a missing offset raises "GetRef" first). Placed by the
// GUI layer: a texture in the middle of the screen at full scale with the inset (10, 20, -20, -40)
// covers the screen less those pixels, its corner pixel hits and the one outside it does not; a
// camera's GUI layer finds it only once a layer has drawn.
using System;
using System.Runtime.Serialization;
using QueltEngine;
using Object = QueltEngine.Object;

public class GUIElementChecks : GraphicsCheckGroup
{
    public override string Name { get { return "GUIElement"; } }

    public override void Run()
    {
        GameObject holder = new GameObject("GUI texture");
        GUITexture texture = holder.AddComponent<GUITexture>();
        Check.True(texture != null, "a GUI texture is added");
        try
        {
            RunOn(texture);
        }
        finally
        {
            Object.DestroyImmediate(holder);
        }

        RunOnALayer();

        GameObject gone = new GameObject("Destroyed GUI texture");
        GUITexture destroyed = gone.AddComponent<GUITexture>();
        Object.DestroyImmediate(gone);
        Check.Throws<NullReferenceException>(() => { Color value = destroyed.color; }, "", "colour of a destroyed texture");
        Check.Throws<NullReferenceException>(() => { destroyed.pixelInset = new Rect(); }, "", "inset of a destroyed texture");
        Check.Throws<NullReferenceException>(() => { RectOffset value = destroyed.border; }, "", "border of a destroyed texture");
        Check.Throws<NullReferenceException>(() => { destroyed.border = new RectOffset(); }, "", "border set on a destroyed texture");
        Check.Throws<NullReferenceException>(() => { Texture value = destroyed.texture; }, "", "texture of a destroyed texture");
        Check.Throws<NullReferenceException>(() => destroyed.HitTest(Vector3.zero), "", "hit test of a destroyed element");
        Check.Throws<NullReferenceException>(() => destroyed.GetScreenRect(), "", "screen rectangle of a destroyed element");
        Check.Throws<NullReferenceException>(() => { destroyed.border = null; }, "GetRef", "a null border is refused before the receiver");
    }

    static void RunOnALayer()
    {
        GameObject placed = new GameObject("Placed GUI texture");
        GameObject viewer = new GameObject("GUI camera");
        try
        {
            placed.transform.position = new Vector3(0.5f, 0.5f, 0f);
            GUITexture texture = placed.AddComponent<GUITexture>();
            texture.pixelInset = new Rect(10f, 20f, -20f, -40f);
            Rect rect = texture.GetScreenRect();
            Check.Equal(new Rect(10f, 20f, Screen.width - 20f, Screen.height - 40f), rect,
                "the inset element covers the screen less its inset");
            Check.True(texture.HitTest(new Vector3(10f, 20f, 0f)), "the element's corner pixel hits");
            Check.True(!texture.HitTest(new Vector3(9f, 20f, 0f)), "the pixel left of its corner misses");
            Check.True(!texture.HitTest(new Vector3(10f, Screen.height - 20f, 0f)), "its top edge misses");

            viewer.AddComponent<Camera>();
            GUILayer layer = viewer.AddComponent<GUILayer>();
            Check.True(layer != null, "a GUI layer is added beside the camera");
            // Elements join the layer's set when a layer draws: within this frame none has.
            Check.True(layer.HitTest(new Vector3(10f, 20f, 0f)) == null, "the layer finds no element before it has drawn");
        }
        finally
        {
            Object.DestroyImmediate(viewer);
            Object.DestroyImmediate(placed);
        }
    }

    static void RunOn(GUITexture texture)
    {
        RectOffset first = texture.border;
        RectOffset second = texture.border;
        Check.True(first != null && !ReferenceEquals(first, second), "each read of the border is a new offset");
        Check.True(first.left == 0 && first.right == 0 && first.top == 0 && first.bottom == 0, "a new texture has no borders");
        first.left = 1;
        first.right = 2;
        first.top = 3;
        first.bottom = 4;
        Check.Equal(0, texture.border.left, "changing the offset read leaves the texture's borders");
        texture.border = first;
        RectOffset stored = texture.border;
        Check.True(stored.left == 1 && stored.right == 2 && stored.top == 3 && stored.bottom == 4,
            "assigning the offset stores its four sides: " + stored.left + " " + stored.right + " " + stored.top + " " + stored.bottom);
        first.left = 9;
        Check.Equal(1, texture.border.left, "the assigned offset is copied, not kept");

        Check.Throws<NullReferenceException>(() => { texture.border = null; }, "GetRef", "a null border");
        RectOffset detached = (RectOffset)FormatterServices.GetUninitializedObject(typeof(RectOffset));
        Check.Throws<NullReferenceException>(() => { texture.border = detached; }, "GetRef", "a border without native data");

        Rect inset = new Rect(-8f, 4f, 32f, -16f);
        texture.pixelInset = inset;
        Check.Equal(inset, texture.pixelInset, "the pixel inset reads back");
        Color tint = new Color(0.25f, 0.5f, 0.75f, 1f);
        texture.color = tint;
        Check.Equal(tint, texture.color, "the colour reads back");

        Check.True(texture.texture == null, "a new texture shows no texture");
        texture.texture = null;
        Check.True(texture.texture == null, "no texture stays none");
    }
}
