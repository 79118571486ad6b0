// SpriteMask on a real mask: its sprite, the alpha cutoff held within 0..1, the custom range's
// switch, and the range's back end never past its front on one layer; a wrapper without a native
// mask raises the empty NullReferenceException.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class SpriteMaskChecks : GraphicsCheckGroup
{
    public override string Name { get { return "SpriteMask"; } }

    public override void Run()
    {
        Texture2D texture = new Texture2D(64, 64);
        Sprite sprite = Sprite.Create(texture, new Rect(0f, 0f, 64f, 64f), new Vector2(0.5f, 0.5f), 100f);
        GameObject holder = new GameObject("Mask");
        SpriteMask mask = holder.AddComponent<SpriteMask>();
        Check.True(mask != null, "a mask attaches");
        Check.True(mask.sprite == null, "no sprite at first");
        mask.sprite = sprite;
        Check.True(mask.sprite == sprite, "the sprite set is the sprite read");
        Check.True(Mathf.Abs(mask.alphaCutoff - 0.2f) < 1e-6f, "the cutoff starts at 0.2");
        mask.alphaCutoff = 1.5f;
        Check.Equal(1f, mask.alphaCutoff, "a cutoff above 1 is held at 1");
        mask.alphaCutoff = -0.5f;
        Check.Equal(0f, mask.alphaCutoff, "a cutoff below 0 is held at 0");
        Check.True(!mask.isCustomRangeActive, "the range covers everything at first");
        mask.isCustomRangeActive = true;
        Check.True(mask.isCustomRangeActive, "the custom range switches on");
        mask.frontSortingOrder = 10;
        mask.backSortingOrder = 4;
        Check.Equal(10, mask.frontSortingOrder, "the front end's order");
        Check.Equal(4, mask.backSortingOrder, "the back end's order below it");
        mask.backSortingOrder = 12;
        Check.Equal(10, mask.backSortingOrder, "the back end is held at the front end on the same layer");
        mask.frontSortingOrder = 2;
        Check.Equal(2, mask.backSortingOrder, "and follows the front end down");
        Check.Equal(mask.frontSortingLayerID, mask.backSortingLayerID, "both ends on the default layer");

        SpriteMask maskless = new SpriteMask();
        Check.Throws<NullReferenceException>(() => { float cutoff = maskless.alphaCutoff; }, "", "the cutoff of a mask-less wrapper");
        Check.Throws<NullReferenceException>(() => maskless.sprite = sprite, "", "the sprite of a mask-less wrapper");
        Object.Destroy(holder);
        Object.Destroy(sprite);
        Object.Destroy(texture);
    }
}
