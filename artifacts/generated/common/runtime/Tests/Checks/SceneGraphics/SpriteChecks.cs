// Sprite: creation's own refusals of the rectangle and pixels per unit with their messages,
// creation answering null for no texture, real sprites made from a rectangle that fits (their
// rectangle, bounds, quad, texture coordinates, packing and minimum size, a geometry override of a
// tight sprite), and the packing queries, minimum size, renderer colour, atlas and sorting group
// calls raising the empty NullReferenceException on wrappers without a native object (sprite
// renderers and sorting groups do not exist in this player yet); then the resources' atlas: its
// tag and sprites, copies handed out bound to it, by name and into arrays of any length.
using System;
using QueltEngine;
using QueltEngine.Rendering;
using QueltEngine.Sprites;
using QueltEngine.U2D;
using Object = QueltEngine.Object;

public class SpriteChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Sprite"; } }

    public override void Run()
    {
        Texture2D texture = new Texture2D(64, 64);
        Vector2 pivot = new Vector2(0.5f, 0.5f);
        Check.Throws<ArgumentException>(() => Sprite.Create(texture, new Rect(32f, 0f, 64f, 64f), pivot),
            "Could not create sprite (32.000000, 0.000000, 64.000000, 64.000000) from a 64x64 texture.",
            "rect (32, 0, 64, 64) on a 64 x 64 texture");
        Check.Throws<ArgumentException>(() => Sprite.Create(texture, new Rect(-1f, 0f, 8f, 8f), pivot),
            "Could not create sprite (-1.000000, 0.000000, 8.000000, 8.000000) from a 64x64 texture.", "a negative x");
        Check.Throws<ArgumentException>(() => Sprite.Create(texture, new Rect(0f, -2f, 8f, 8f), pivot),
            "Could not create sprite (0.000000, -2.000000, 8.000000, 8.000000) from a 64x64 texture.", "a negative y");
        Check.Throws<ArgumentException>(() => Sprite.Create(texture, new Rect(0f, 0f, 0f, 8f), pivot),
            "Could not create sprite (0.000000, 0.000000, 0.000000, 8.000000) from a 64x64 texture.", "no width");
        Check.Throws<ArgumentException>(() => Sprite.Create(texture, new Rect(0f, 0f, 64f, 64f), pivot, 0f),
            "PixelToUnits must be set to a positive non-zero value.", "pixels per unit 0");
        Check.True(Sprite.Create(null, new Rect(32f, 0f, 64f, 64f), pivot, 0f) == null, "no texture gives null before any check");
        Sprite quad = Sprite.Create(texture, new Rect(0f, 0f, 64f, 32f), pivot, 100f, 0, SpriteMeshType.FullRect);
        Check.True(quad != null, "a rectangle that fits makes a sprite");
        Check.Equal(new Rect(0f, 0f, 64f, 32f), quad.rect, "the sprite's rectangle");
        Check.Equal(100f, quad.pixelsPerUnit, "the sprite's pixels per unit");
        Check.True(Mathf.Abs(quad.bounds.extents.x - 0.32f) < 1e-5f && Mathf.Abs(quad.bounds.extents.y - 0.16f) < 1e-5f,
            "bounds of half the rectangle in units around the centre pivot");
        Check.Equal(4, quad.vertices.Length, "a full-rectangle sprite is a quad");
        Check.Equal(6, quad.triangles.Length, "two triangles");
        Vector2[] uv = quad.uv;
        Check.True(uv.Length == 4 && Mathf.Abs(uv[3].x - 1f) < 1e-5f && Mathf.Abs(uv[0].y - 0.5f) < 1e-5f,
            "the quad's texture coordinates span the rectangle's half of the texture");
        Check.Equal(new Rect(0f, 0f, 64f, 32f), quad.textureRect, "the texture rectangle of an unpacked sprite");
        Check.True(!quad.packed, "an unpacked sprite");
        Check.Equal(Vector2.zero, DataUtility.GetMinSize(quad), "no border, no minimum size");
        Sprite small = Sprite.Create(texture, new Rect(0f, 0f, 16f, 16f), pivot, 100f, 0, SpriteMeshType.Tight);
        small.OverrideGeometry(new Vector2[] { new Vector2(0f, 0f), new Vector2(16f, 0f), new Vector2(0f, 16f) },
            new ushort[] { 0, 1, 2 });
        Check.Equal(3, small.vertices.Length, "a tight sprite takes an overridden triangle");
        Object.Destroy(quad);
        Object.Destroy(small);

        Sprite spriteless = new Sprite();
        Check.Throws<NullReferenceException>(() => { SpritePackingMode mode = spriteless.packingMode; }, "",
            "packingMode of a sprite-less wrapper");
        Check.Throws<NullReferenceException>(() => { SpritePackingRotation rotation = spriteless.packingRotation; }, "",
            "packingRotation of a sprite-less wrapper");
        Check.Throws<NullReferenceException>(() => { Rect rect = spriteless.textureRect; }, "", "textureRect of a sprite-less wrapper");
        Check.Throws<NullReferenceException>(() => DataUtility.GetMinSize(spriteless), "", "the minimum size of a sprite-less wrapper");
        Check.Throws<NullReferenceException>(() => DataUtility.GetMinSize(null), "", "the minimum size of no sprite");
        Check.Throws<NullReferenceException>(() => spriteless.OverrideGeometry(new Vector2[3], new ushort[3]), "",
            "OverrideGeometry on a sprite-less wrapper");

        SpriteRenderer rendererless = new SpriteRenderer();
        Check.Throws<NullReferenceException>(() => rendererless.color = Color.red, "", "the colour of a renderer-less wrapper");
        Check.Throws<NullReferenceException>(() => rendererless.sprite = null, "", "the sprite of a renderer-less wrapper");

        SpriteAtlas atlasless = new SpriteAtlas();
        Check.Throws<NullReferenceException>(() => atlasless.GetSprites(new Sprite[1]), "", "GetSprites of an atlas-less wrapper");
        Check.Throws<NullReferenceException>(() => atlasless.GetSprite("Leaf"), "", "GetSprite of an atlas-less wrapper");
        PrivateCalls.Call(typeof(SpriteAtlasManager), "Register", new object[] { null });

        SpriteAtlas atlas = Resources.Load<SpriteAtlas>("spritechecks/atlas");
        Check.True(atlas != null, "the resources' atlas loads");
        Check.Equal("checks", atlas.tag, "the atlas's tag");
        Check.True(!atlas.isVariant, "a master atlas");
        Check.Equal(2, atlas.spriteCount, "two packed sprites");
        Sprite[] roomy = new Sprite[3];
        Check.Equal(2, atlas.GetSprites(roomy), "GetSprites hands out every packed sprite");
        Check.True(roomy[0] != null && roomy[1] != null && roomy[2] == null, "and leaves the rest of the array alone");
        Sprite[] narrow = new Sprite[1];
        Check.Equal(1, atlas.GetSprites(narrow), "no more than the array holds");
        Sprite stone = atlas.GetSprite("Stone");
        Check.True(stone != null && stone.packed, "a sprite by name is a copy bound to the atlas");
        Check.Equal(SpritePackingMode.Rectangle, stone.packingMode, "with the placement's packing");
        Check.Equal(new Rect(16f, 16f, 16f, 16f), stone.textureRect, "and its rectangle on the page");
        Check.Equal(new Rect(16f, 0f, 16f, 16f), stone.rect, "the copy keeps its own rectangle");
        Check.Equal(4, stone.vertices.Length, "and its quad");
        Check.True(atlas.GetSprite("Moss") == null, "a name the atlas does not pack gives null");
        Sprite[] named = new Sprite[2];
        Check.Equal(1, atlas.GetSprites(named, "Leaf"), "GetSprites by name hands out the one named so");
        Check.True(named[0] != null && named[0].textureRect == new Rect(0f, 16f, 16f, 16f), "placed at its own rectangle");
        PrivateCalls.Call(typeof(SpriteAtlasManager), "Register", new object[] { atlas });
        foreach (Sprite copy in new Sprite[] { roomy[0], roomy[1], narrow[0], stone, named[0] })
            Object.Destroy(copy);

        SortingGroup groupless = new SortingGroup();
        Check.Throws<NullReferenceException>(() => groupless.sortingOrder = 40000, "", "the order of a group-less wrapper");
        Check.Throws<NullReferenceException>(() => groupless.sortingLayerID = 3, "", "the layer of a group-less wrapper");
        Object.Destroy(texture);
    }
}
