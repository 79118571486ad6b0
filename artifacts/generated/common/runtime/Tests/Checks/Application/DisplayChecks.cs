// Display, Cursor and LayerMask: indices outside the display table leave the out values alone,
// display 0 is always active, the cursor's neutral state and layer names with their refusals.
using System;
using QueltEngine;

public class DisplayChecks : CheckGroup
{
    public override string Name { get { return "Display"; } }

    public override void Run()
    {
        foreach (string call in new string[] {"GetSystemExtImpl", "GetRenderingExtImpl"})
        {
            object[] arguments = {100, -7, -7};
            PrivateCalls.Call(typeof(Display), call, arguments);
            Check.Equal(-7, (int)arguments[1], call + " past the display table leaves the width");
            Check.Equal(-7, (int)arguments[2], call + " past the display table leaves the height");
            arguments = new object[] {-1, -7, -7};
            PrivateCalls.Call(typeof(Display), call, arguments);
            Check.Equal(-7, (int)arguments[1], call + " of -1 leaves the width");
        }
        Check.Equal(true, Display.main.active, "display 0 is active");
        Check.Equal(false, (bool)PrivateCalls.Call(typeof(Display), "GetActiveImp", 100), "a display past the table is not");
        Check.Equal(false, (bool)PrivateCalls.Call(typeof(Display), "ActivateDisplayImpl", 100, 0, 0, 60), "an unknown display cannot be activated");
        object[] relative = {5, 6, -7, -7};
        Check.Equal(0, (int)PrivateCalls.Call(typeof(Display), "RelativeMouseAtImpl", relative), "RelativeMouseAt answers 0");
        Check.Equal(0, (int)relative[2], "RelativeMouseAt writes 0");
        Check.Equal(0, (int)PrivateCalls.Call(typeof(Display), "SetParamsImpl", 0, 640, 480, 0, 0), "SetParams answers 0");

        Cursor.SetCursor(null, new Vector2(1f, 2f), CursorMode.Auto);
        Cursor.visible = true;
        Check.Equal(true, Cursor.visible, "the cursor is visible");
        Cursor.lockState = CursorLockMode.None;
        Check.Equal(CursorLockMode.None, Cursor.lockState, "the cursor is not locked");

        Check.Equal("Default", LayerMask.LayerToName(0), "layer 0's name");
        Check.Equal(0, LayerMask.NameToLayer("Default"), "the layer of \"Default\"");
        Check.Equal(-1, LayerMask.NameToLayer("no such layer"), "an unnamed layer text");
        Check.Equal(LayerMask.NameToLayer(""), LayerMask.NameToLayer(null), "a null layer name reads as the empty name");
        Check.Equal("", LayerMask.LayerToName(32), "layer 32 has no name (and is reported)");
        Check.Equal("", LayerMask.LayerToName(-1), "layer -1 has no name (and is reported)");
    }
}
