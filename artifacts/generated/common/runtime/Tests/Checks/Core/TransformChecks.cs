// Transform and RectTransform: poses, parenting and children, LookAt, the hierarchy capacity, and
// a wrapper whose native object is gone.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class TransformChecks : CheckGroup
{
    public override string Name { get { return "Transform"; } }

    public override void Run()
    {
        Transform parent = new GameObject("Parent").transform;
        Transform child = new GameObject("Child").transform;

        Check.Throws<QueltException>(() => parent.GetChild(0), "Transform child out of bounds", "child 0 of a childless transform");
        child.SetParent(parent);
        Check.Equal(1, parent.childCount, "one child");
        Check.Equal(child, parent.GetChild(0), "the child");
        Check.Throws<QueltException>(() => parent.GetChild(-1), "Transform child out of bounds", "child -1");
        Check.Throws<QueltException>(() => parent.GetChild(1), "Transform child out of bounds", "the child at the count");
        Check.True(child.IsChildOf(parent) && child.IsChildOf(child) && !parent.IsChildOf(child), "IsChildOf");
        Check.Throws<NullReferenceException>(() => child.IsChildOf(null), "", "IsChildOf a null parent");
        Check.Equal(parent, child.parent, "the parent");
        Check.Equal(parent, child.root, "the root");
        Check.Equal(child, parent.Find("Child"), "found by path");

        parent.position = new Vector3(1f, 2f, 3f);
        child.localPosition = new Vector3(1f, 0f, 0f);
        Vector3 world = child.position;
        Check.True(world.x == 2f && world.y == 2f && world.z == 3f, "the child's world position: " + world);
        Vector3 point = parent.TransformPoint(new Vector3(1f, 1f, 1f));
        Check.True(point.x == 2f && point.y == 3f && point.z == 4f, "TransformPoint: " + point);

        Quaternion before = child.rotation;
        child.LookAt(child.position);
        Quaternion after = child.rotation;
        Check.True(before.x == after.x && before.y == after.y && before.z == after.z && before.w == after.w,
            "LookAt the own position leaves the rotation");

        Check.Equal(2, parent.hierarchyCount, "two transforms in the hierarchy");
        parent.hierarchyCapacity = 1;
        Check.Equal(2, parent.hierarchyCapacity, "a capacity below the count becomes the count");

        parent.DetachChildren();
        Check.Equal(0, parent.childCount, "children detached");
        Check.Equal(null, child.parent, "a detached child is a root");

        Transform destroyed = child;
        Object.DestroyImmediate(child.gameObject);
        Check.Throws<NullReferenceException>(() => { Vector3 p = destroyed.position; }, "", "position of a destroyed transform");
        Check.Throws<NullReferenceException>(() => { destroyed.localScale = new Vector3(1f, 1f, 1f); }, "",
            "setting the scale of a destroyed transform");
        Check.Throws<NullReferenceException>(() => destroyed.GetChild(0), "", "GetChild of a destroyed transform");
        Check.Throws<NullReferenceException>(() => destroyed.SetParent(parent), "", "SetParent of a destroyed transform");
        Check.Throws<NullReferenceException>(() => destroyed.LookAt(new Vector3(0f, 0f, 1f)), "", "LookAt of a destroyed transform");
        Check.Throws<NullReferenceException>(() => parent.IsChildOf(destroyed), "", "IsChildOf a destroyed parent");
        // A destroyed parent is no "no parent": the child raises and keeps its parent.
        Transform kept = new GameObject("Kept").transform;
        kept.SetParent(parent);
        Check.Throws<NullReferenceException>(() => kept.SetParent(destroyed), "", "SetParent under a destroyed parent");
        Check.Throws<NullReferenceException>(() => kept.SetParent(destroyed, false), "",
            "SetParent under a destroyed parent, world position not kept");
        Check.Throws<NullReferenceException>(() => { kept.parent = destroyed; }, "", "parent set to a destroyed transform");
        Check.Equal(parent, kept.parent, "a refused parent change keeps the parent");
        kept.parent = null;
        Check.Equal(null, kept.parent, "a null parent detaches");
        Object.DestroyImmediate(kept.gameObject);

        // RectTransform: a layout GameObject, and a wrapper without native object.
        GameObject layout = new GameObject("Layout", typeof(RectTransform));
        RectTransform rect = layout.GetComponent<RectTransform>();
        Check.True(rect != null && layout.transform == rect, "a RectTransform replaces the Transform");
        rect.sizeDelta = new Vector2(100f, 50f);
        rect.anchoredPosition = new Vector2(10f, 20f);
        Vector2 size = rect.sizeDelta;
        Vector2 anchored = rect.anchoredPosition;
        Check.True(size.x == 100f && size.y == 50f, "sizeDelta: " + size);
        Check.True(anchored.x == 10f && anchored.y == 20f, "anchoredPosition: " + anchored);
        Check.True(rect.rect.width == 100f && rect.rect.height == 50f, "the rectangle follows the size");
        Object.DestroyImmediate(layout);

        RectTransform detachedRect = (RectTransform)Activator.CreateInstance(typeof(RectTransform), true);
        Check.Throws<NullReferenceException>(() => { Vector2 v = detachedRect.anchoredPosition; }, "",
            "anchoredPosition of a detached RectTransform");
        Check.Throws<NullReferenceException>(() => { detachedRect.pivot = new Vector2(0f, 0f); }, "",
            "setting the pivot of a detached RectTransform");
        Check.Throws<NullReferenceException>(() => { Rect r = detachedRect.rect; }, "", "rect of a detached RectTransform");
        DrivenRectTransformTracker tracker = new DrivenRectTransformTracker();
        Check.Throws<NullReferenceException>(() => tracker.Add(host, detachedRect, DrivenTransformProperties.All), "",
            "driving a detached RectTransform");

        Object.DestroyImmediate(parent.gameObject);
    }
}
