// The immediate-mode GUI as scripts see it in the player: a new event reads Ignore with no
// command name, and with the GUI disabled its type reads Ignore while its raw type stays; a copy
// keeps its own command name; the hot control set and released; with no skin set the GUI draws
// with the built-in game skin, read from the built-in resources with its styles' settings and
// textures; the assembly declares the GUI's 183 internal calls, and every class and method the
// engine calls back exists.
using System;
using System.Reflection;
using QueltEngine;

public class IMGUIChecks : GraphicsCheckGroup
{
    public override string Name { get { return "IMGUI"; } }

    const BindingFlags kEveryMember = BindingFlags.Static | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic |
        BindingFlags.DeclaredOnly;

    public override void Run()
    {
        Event fresh = new Event();
        Check.Equal(EventType.Ignore, fresh.rawType, "a new event's raw type");
        Check.Equal(EventType.Ignore, fresh.type, "a new event's type");
        Check.Equal("", fresh.commandName, "a new event's command name");

        Event key = new Event();
        key.type = EventType.KeyDown;
        bool wasEnabled = GUI.enabled;
        GUI.enabled = false;
        Check.Equal(EventType.Ignore, key.type, "a key down reads Ignore with the GUI disabled");
        Check.Equal(EventType.KeyDown, key.rawType, "its raw type stays");
        GUI.enabled = wasEnabled;

        key.commandName = "Copy";
        Event copy = new Event(key);
        key.commandName = "Paste";
        Check.Equal("Copy", copy.commandName, "a copy keeps its own command name");
        Check.Equal("Paste", key.commandName, "the original took the new one");

        GUIUtility.hotControl = 5;
        Check.Equal(5, GUIUtility.hotControl, "the hot control set");
        GUIUtility.hotControl = 0;
        Check.Equal(0, GUIUtility.hotControl, "the hot control released");

        GUISkin skin = GUI.skin;
        Check.True(skin != null, "the built-in game skin");
        if (skin != null)
        {
            Check.Equal("GameSkin", skin.name, "the skin's name");
            Check.Equal("button", skin.button.name, "the button style");
            Check.Equal(-18.0f, skin.window.contentOffset.y, "the window's content offset");
            Texture2D button = skin.button.normal.background;
            Check.True(button != null, "the button's background");
            if (button != null)
            {
                Check.Equal("GameSkin/button.png", button.name, "the button's texture");
                Check.Equal(16, button.width, "the texture's width");
            }
            Check.True(skin.textField.focused.background != null, "the text field's focused background");
            Check.True(skin.label.normal.background == null, "the label has no background");
            Check.Equal("window", skin.window.name, "the window style");
        }

        Assembly gui = typeof(Event).Assembly;
        int externs = 0;
        foreach (Type type in gui.GetTypes())
            foreach (MethodInfo method in type.GetMethods(kEveryMember))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    externs++;
        Check.Equal(183, externs, "the GUI's internal calls");

        string[,] lookups = {
            {"Event", "Internal_MakeMasterEventCurrent"}, {"GUI", "CallWindowDelegate"}, {"GUISkin", null}, {"GUIStyle", null},
            {"GUITargetAttribute", "GetGUITargetAttrValue"}, {"GUIUtility", "EndContainerGUIFromException"},
            {"GUIUtility", "EndGUIFromException"}, {"GUIUtility", "ProcessEvent"}, {"GUIUtility", "BeginGUI"}, {"GUIUtility", "EndGUI"},
            {"GUIUtility", "RemoveCapture"}, {"GUIUtility", "TakeCapture"}, {"StylePainter", null},
        };
        for (int i = 0; i < lookups.GetLength(0); ++i)
        {
            Type type = gui.GetType("QueltEngine." + lookups[i, 0]);
            Check.True(type != null, "the class " + lookups[i, 0]);
            if (lookups[i, 1] != null)
                Check.True(type.GetMethod(lookups[i, 1], kEveryMember) != null, lookups[i, 0] + "." + lookups[i, 1]);
        }
    }
}
