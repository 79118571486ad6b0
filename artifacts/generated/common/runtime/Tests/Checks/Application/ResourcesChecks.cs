// Resources: the game's resource index searched with "/" or "\" between folders and in any letter
// case, folders matched whole, a prefab answering a component type with its component, and the
// null-argument exceptions.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class ResourcesChecks : CheckGroup
{
    public override string Name { get { return "Resources"; } }

    // The resources the harness writes into the game's index, with their texts.
    public const string Greeting = "hello from the resources";
    public const string Other = "below a folder";
    public const string Outside = "beside the folder";

    public override void Run()
    {
        TextAsset greeting = (TextAsset)Resources.Load("checks/greeting", typeof(TextAsset));
        Check.True(greeting != null && greeting.text == Greeting, "a text asset by its path");
        Check.Equal(greeting, Resources.Load("Checks\\Greeting", typeof(TextAsset)), "backslash separators and capitals");
        Check.Equal(greeting, Resources.Load<TextAsset>("CHECKS/GREETING"), "capitals");
        Check.Equal(greeting, Resources.Load("checks\\greeting"), "any class");
        Check.Equal(null, Resources.Load("checks/missing"), "a path the index does not have");
        Check.Equal(null, Resources.Load("checks", typeof(TextAsset)), "a folder is no asset");
        Check.Equal(null, Resources.Load("checks/greeting", typeof(GameObject)), "an asset of another class");
        Check.Throws<NullReferenceException>(() => Resources.Load("checks/greeting", null), "(null)", "a null type");

        GameObject prefab = Resources.Load<GameObject>("checks/prefab");
        Check.True(prefab != null && prefab.name == "prefab", "a prefab by its path");
        Check.Equal(prefab.transform, Resources.Load<Transform>("Checks\\Prefab"), "a prefab answers a component type with its component");

        Object[] inFolder = Resources.LoadAll("checks", typeof(TextAsset));
        Check.Equal(2, inFolder.Length, "the text assets in the folder and below it, not beside it");
        Check.True(Array.IndexOf(inFolder, greeting) >= 0, "the folder holds the greeting");
        Check.Equal(2, Resources.LoadAll("CHECKS\\", typeof(TextAsset)).Length, "a folder with a trailing separator");
        Check.Equal(1, Resources.LoadAll("Checks\\Sub", typeof(TextAsset)).Length, "a sub-folder");
        Check.Equal(0, Resources.LoadAll("check", typeof(TextAsset)).Length, "a folder whose name only begins the path");
        Check.Equal(3, Resources.LoadAll("", typeof(TextAsset)).Length, "the empty path holds every text asset");
        Check.Equal(1, Resources.LoadAll("checks", typeof(Transform)).Length, "the prefab's component in the folder");
        Check.Throws<ArgumentException>(() => Resources.LoadAll(null, typeof(TextAsset)), "Input path is null.", "a null folder");
        Check.Throws<NullReferenceException>(() => Resources.LoadAll("checks", null), "(null)", "a null type for a folder");
        Check.True(Array.IndexOf(Resources.FindObjectsOfTypeAll(typeof(TextAsset)), greeting) >= 0, "a loaded resource is among all objects");

        ResourceRequest request = Resources.LoadAsync("Checks\\Sub\\Other", typeof(TextAsset));
        Check.True(request != null, "an asynchronous resource load");
        TextAsset other = request.asset as TextAsset;
        Check.True(other != null && other.text == Other, "the asynchronous load's asset");

        Check.Throws<NullReferenceException>(() => Resources.GetBuiltinResource(null, "nothing"), "(null)", "a built-in resource of no type");
    }
}
