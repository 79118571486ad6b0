// The occlusion components on real ones: an area's size change keeps its centre (and the reverse),
// a portal's open state, and destroyed components.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class OcclusionChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Occlusion"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("OcclusionChecks");
        OcclusionArea area = owner.AddComponent<OcclusionArea>();
        Check.True(area != null, "an occlusion area is added");
        area.center = new Vector3(1f, -2f, 3f);
        area.size = new Vector3(8f, 0f, -4f);
        Vector3 center = area.center;
        Check.True(center.x == 1f && center.y == -2f && center.z == 3f, "a new size keeps the centre");
        Vector3 size = area.size;
        Check.True(size.x == 8f && size.y == 0f && size.z == -4f, "the size as given");
        area.center = new Vector3(0f, 0f, 0f);
        Check.Equal(8f, area.size.x, "a new centre keeps the size");

        OcclusionPortal portal = owner.AddComponent<OcclusionPortal>();
        Check.True(portal != null, "an occlusion portal is added");
        Check.Equal(true, portal.open, "a new portal is open");
        portal.open = false;
        Check.Equal(false, portal.open, "closed");
        owner.SetActive(false);
        Check.Equal(false, portal.open, "an inactive portal reads its stored state");
        owner.SetActive(true);
        portal.open = true;
        Check.Equal(true, portal.open, "open again");

        Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => area.size = Vector3.one, null, "a destroyed area");
        Check.Throws<NullReferenceException>(() => portal.open = false, null, "a destroyed portal");
    }
}
