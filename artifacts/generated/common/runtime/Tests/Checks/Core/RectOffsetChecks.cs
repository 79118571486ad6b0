// RectOffset: a new offset is zero, its sides sum and move a rectangle, and an offset without native
// data raises "GetRef".
using System;
using System.Runtime.Serialization;
using QueltEngine;

public class RectOffsetChecks : CheckGroup
{
    public override string Name { get { return "RectOffset"; } }

    public override void Run()
    {
        RectOffset offset = new RectOffset();
        Check.True(offset.left == 0 && offset.right == 0 && offset.top == 0 && offset.bottom == 0, "a new offset is zero");
        offset.left = 2;
        offset.right = 3;
        Check.Equal(5, offset.horizontal, "horizontal is left plus right");

        offset.left = 1;
        offset.right = 2;
        offset.top = 3;
        offset.bottom = 4;
        Check.Equal(7, offset.vertical, "vertical is top plus bottom");
        Rect grown = offset.Add(new Rect(10f, 10f, 100f, 50f));
        Check.True(grown.x == 9f && grown.y == 7f && grown.width == 103f && grown.height == 57f, "Add grows the rectangle: " + grown);
        Rect back = offset.Remove(grown);
        Check.True(back.x == 10f && back.y == 10f && back.width == 100f && back.height == 50f, "Remove undoes Add: " + back);

        RectOffset detached = (RectOffset)FormatterServices.GetUninitializedObject(typeof(RectOffset));
        Check.Throws<NullReferenceException>(() => { int left = detached.left; }, "GetRef", "left without native data");
        Check.Throws<NullReferenceException>(() => { detached.bottom = 1; }, "GetRef", "bottom without native data");
        Check.Throws<NullReferenceException>(() => detached.Add(new Rect()), "GetRef", "Add without native data");
    }
}
