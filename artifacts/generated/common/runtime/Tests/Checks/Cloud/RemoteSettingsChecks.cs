// RemoteSettings in the player, through the connect module's eight calls: the check game fetches no
// configuration, so every query answers as an empty store does (the caller's default, whatever its
// type, and a null key or default as the empty text), the keys agree with the count, a forced
// update returns, and the method the engine calls after each update reaches the Updated handlers.
using System;
using System.Reflection;
using QueltEngine;

public class RemoteSettingsChecks : CheckGroup
{
    public override string Name { get { return "RemoteSettings"; } }

    const string Absent = "checks.remote.absent";

    public override void Run()
    {
        Check.Equal(7, RemoteSettings.GetInt(Absent, 7), "an absent integer answers the default");
        Check.Equal(-2147483648, RemoteSettings.GetInt(Absent, -2147483648), "the lowest default comes back whole");
        Check.Equal(2.5f, RemoteSettings.GetFloat(Absent, 2.5f), "an absent float answers the default");
        Check.True(RemoteSettings.GetBool(Absent, true), "an absent bool answers a true default");
        Check.True(!RemoteSettings.GetBool(Absent, false), "an absent bool answers a false default");
        Check.Equal("fallback", RemoteSettings.GetString(Absent, "fallback"), "an absent text answers the default");
        Check.Equal("gr\u00fc\u00dfe \u6f22", RemoteSettings.GetString(Absent, "gr\u00fc\u00dfe \u6f22"), "a default outside ASCII comes back whole");
        Check.Equal("", RemoteSettings.GetString(Absent, null), "a null default comes back as the empty text");
        Check.Equal(5, RemoteSettings.GetInt(null, 5), "a null key finds nothing");
        Check.True(!RemoteSettings.HasKey(Absent), "an absent key is not held");
        Check.True(!RemoteSettings.HasKey(null), "a null key is not held");

        string[] keys = RemoteSettings.GetKeys();
        Check.True(keys != null, "the keys are an array, never null");
        Check.Equal(RemoteSettings.GetCount(), keys.Length, "one key per entry");
        foreach (string key in keys)
            Check.True(RemoteSettings.HasKey(key), "a listed key is held: " + key);

        RemoteSettings.ForceUpdate();

        // The engine finds the announcement by this name on this class.
        MethodInfo callOnUpdate = typeof(RemoteSettings).GetMethod("CallOnUpdate", BindingFlags.Static | BindingFlags.NonPublic);
        Check.True(callOnUpdate != null && callOnUpdate.GetParameters().Length == 0, "a static CallOnUpdate without parameters");
        int calls = 0;
        RemoteSettings.UpdatedEventHandler counter = () => ++calls;
        callOnUpdate.Invoke(null, null);
        RemoteSettings.Updated += counter;
        callOnUpdate.Invoke(null, null);
        RemoteSettings.Updated -= counter;
        callOnUpdate.Invoke(null, null);
        Check.Equal(1, calls, "the announcement reaches a handler only while it is added");
    }
}
