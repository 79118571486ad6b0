// Asset bundles: null and unreadable sources load nothing, a bundle written beside the game loads
// asynchronously (reading the request's bundle completes the load) and synchronously from its
// bytes, its assets answer by name in any letter case, and a request's operation is released once
// however often its finalizer's call runs.
using System;
using System.IO;
using System.Reflection;
using QueltEngine;
using Object = QueltEngine.Object;

public class AssetBundleChecks : CheckGroup
{
    public override string Name { get { return "AssetBundle"; } }

    /// The bundle the harness writes beside the player: one text asset under this name.
    public const string BundleFile = "checks.bundle";
    public const string AssetName = "assets/checks/hello.txt";
    public const string AssetText = "hello from a bundle";
    /// The bundle of scenes beside it, which lists one scene.
    public const string SceneBundleFile = "scenes.bundle";
    public const string ScenePath = "Assets/Scenes/Checks.quelt";
    /// The bundle of the manifest of three bundles: "level/one.hd" (a variant) on "base", and
    /// "level/two" on "level/one.hd".
    public const string ManifestBundleFile = "manifest.bundle";

    // The exception an internal call raised, not the reflection wrapper around it.
    static void Rethrow(MethodInfo method, object target, string name)
    {
        try
        {
            method.Invoke(target, new object[] { name, typeof(TextAsset) });
        }
        catch (TargetInvocationException wrapped)
        {
            throw wrapped.InnerException;
        }
    }

    static void DestroyHandle(AsyncOperation operation)
    {
        typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(operation, null);
    }

    static void CheckBundle(AssetBundle bundle, string how)
    {
        Check.True(bundle != null, how + ": the bundle loads");
        Check.True(!bundle.isStreamedSceneAssetBundle, how + ": a bundle of assets");
        Check.True(bundle.Contains("Assets/Checks/HELLO.txt"), how + ": found in any letter case");
        Check.True(!bundle.Contains("assets/checks/missing.txt"), how + ": an entry it does not have");
        string[] names = bundle.GetAllAssetNames();
        Check.True(names.Length == 1 && names[0] == AssetName, how + ": its asset names");
        Check.Equal(0, bundle.GetAllScenePaths().Length, how + ": no scenes");
        TextAsset text = bundle.LoadAsset<TextAsset>(AssetName);
        Check.True(text != null && text.text == AssetText, how + ": its text asset");
        Check.Equal(null, bundle.LoadAsset("assets/checks/missing.txt", typeof(TextAsset)), how + ": a missing asset");
        Object[] all = bundle.LoadAllAssets(typeof(TextAsset));
        Check.True(all.Length == 1 && all[0] == text, how + ": all its text assets");
        Check.True(Array.IndexOf(AssetBundle.GetAllLoadedAssetBundles(), bundle) >= 0, how + ": listed as loaded");
        Check.Equal(null, bundle.Load("anything", typeof(Object)), how + ": the obsolete Load");
        Check.Equal(null, bundle.LoadAsync("anything", typeof(Object)), how + ": the obsolete LoadAsync");
        Check.Equal(null, bundle.LoadAll(typeof(Object)), how + ": the obsolete LoadAll");
    }

    // In a method of its own, so that nothing of this frame keeps the request reachable.
    static void DropStreamRequest(string path)
    {
        AssetBundleCreateRequest request = AssetBundle.LoadFromStreamAsync(new MemoryStream(File.ReadAllBytes(path)));
        request.assetBundle.Unload(true);
    }

    static void CheckNames(string[] names, string[] expected, string what)
    {
        Check.Equal(string.Join(",", expected), string.Join(",", names), what);
    }

    static void CheckManifest()
    {
        AssetBundle bundle = AssetBundle.LoadFromFile(Path.Combine(Environment.CurrentDirectory, ManifestBundleFile));
        Check.True(bundle != null, "the manifest's bundle loads");
        AssetBundleManifest manifest = bundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        Check.True(manifest != null, "the manifest is its asset");
        CheckNames(manifest.GetAllAssetBundles(), new string[] { "base", "level/one.hd", "level/two" }, "every bundle of the manifest");
        CheckNames(manifest.GetAllAssetBundlesWithVariant(), new string[] { "level/one.hd" }, "the bundles with a variant");
        CheckNames(manifest.GetDirectDependencies("level/two"), new string[] { "level/one.hd" }, "the direct dependencies");
        CheckNames(manifest.GetAllDependencies("level/two"), new string[] { "base", "level/one.hd" }, "every dependency");
        CheckNames(manifest.GetAllDependencies("base"), new string[0], "a bundle without dependencies");
        Check.Equal(new Hash128(1, 2, 3, 4), manifest.GetAssetBundleHash("Level/One.HD"), "a bundle's hash, in any letter case");
        Check.Equal(new Hash128(), manifest.GetAssetBundleHash("level/three"), "an unknown bundle's hash is zero");
        bundle.Unload(true);
        Check.Throws<NullReferenceException>(() => manifest.GetAllAssetBundles(), null, "the manifest of an unloaded bundle");
        Check.Throws<NullReferenceException>(() => manifest.GetAssetBundleHash("base"), null, "the hash from an unloaded manifest");
    }

    public override void Run()
    {
        Check.Equal(null, AssetBundle.LoadFromMemory(null), "no bundle from a null array");
        Check.Equal(null, AssetBundle.LoadFromMemoryAsync(null), "no load of a null array");
        Check.Equal(null, AssetBundle.LoadFromMemory(new byte[] { 1, 2, 3, 4 }), "no bundle from bytes that are no bundle");
        string path = Path.Combine(Environment.CurrentDirectory, BundleFile);
        Check.Equal(null, AssetBundle.LoadFromFile(path + ".missing"), "no bundle from a missing file");

        AssetBundleCreateRequest request = AssetBundle.LoadFromFileAsync(path);
        Check.True(request != null, "an asynchronous load starts");
        // Whether the load finishes before or after the handler is added, it runs once.
        int completions = 0;
        AsyncOperation completedWith = null;
        request.completed += operation => { ++completions; completedWith = operation; };
        Check.True(request.allowSceneActivation, "a bundle load never holds activation back");
        request.priority = -5;
        Check.Equal(0, request.priority, "a bundle load has no priority");
        AssetBundle bundle = request.assetBundle;
        Check.True(request.isDone, "reading the bundle completes the load");
        Check.Equal(1f, request.progress, "a finished load's progress");
        CheckBundle(bundle, "loaded from the file");
        Check.Equal(1, completions, "the finished load raised its completion event once");
        Check.True(completedWith == request, "the event names its operation");
        bundle = request.assetBundle;
        Check.Equal(1, completions, "reading the finished load raises nothing more");
        int late = 0;
        request.completed += operation => ++late;
        Check.Equal(1, late, "a handler added after completion runs at once");

        AssetBundleRequest assetRequest = bundle.LoadAssetAsync(AssetName, typeof(TextAsset));
        TextAsset text = assetRequest.asset as TextAsset;
        Check.True(assetRequest.isDone && text != null && text.text == AssetText, "an asynchronous asset load");
        Check.True(assetRequest.allAssets.Length == 1, "the asynchronous load's assets");
        DestroyHandle(assetRequest);

        // The operation goes with the first release; a second finds no operation and drops nothing.
        DestroyHandle(request);
        DestroyHandle(request);
        Check.Throws<NullReferenceException>(() => { bool done = request.isDone; }, "GetRef", "a released request has no operation");
        Check.Throws<NullReferenceException>(() => { AssetBundle gone = request.assetBundle; }, "GetRef",
            "a released request has no bundle");

        bundle.Unload(true);
        Check.Throws<NullReferenceException>(() => bundle.Contains(AssetName), null, "an unloaded bundle");
        Check.Throws<NullReferenceException>(() => bundle.LoadAsset(AssetName, typeof(TextAsset)), null, "the assets of an unloaded bundle");

        AssetBundle fromMemory = AssetBundle.LoadFromMemory(File.ReadAllBytes(path));
        CheckBundle(fromMemory, "loaded from its bytes");
        fromMemory.Unload(true);
        AssetBundleCreateRequest memoryRequest = AssetBundle.LoadFromMemoryAsync(File.ReadAllBytes(path));
        AssetBundle fromMemoryLater = memoryRequest.assetBundle;
        CheckBundle(fromMemoryLater, "loaded from its bytes later");
        fromMemoryLater.Unload(true);

        // Streams are read through the script's own stream object: on the calling thread, and on
        // the loading thread in chunks of the given read-buffer size.
        using (FileStream file = File.OpenRead(path))
        {
            AssetBundle fromStream = AssetBundle.LoadFromStream(file);
            CheckBundle(fromStream, "loaded from a file stream");
            fromStream.Unload(true);
        }
        using (MemoryStream memory = new MemoryStream(File.ReadAllBytes(path)))
        {
            AssetBundleCreateRequest streamRequest = AssetBundle.LoadFromStreamAsync(memory, 0, 64);
            CheckBundle(streamRequest.assetBundle, "loaded from a memory stream later");
            streamRequest.assetBundle.Unload(true);
        }
        // The loading threads that read a stream do not hold up a collection afterwards; the last
        // reference of a stream load goes with its request on the finalizer's thread, which drops
        // the load's hold on the stream there; loads from streams go on working.
        DropStreamRequest(path);
        GC.Collect();
        GC.WaitForPendingFinalizers();
        using (FileStream file = File.OpenRead(path))
        {
            AssetBundle again = AssetBundle.LoadFromStream(file);
            CheckBundle(again, "loaded from a stream after a collection");
            again.Unload(true);
        }
        using (MemoryStream notABundle = new MemoryStream(new byte[] { 1, 2, 3, 4 }))
            Check.Equal(null, AssetBundle.LoadFromStream(notABundle), "no bundle from a stream that holds none");
        Check.Throws<ArgumentNullException>(() => AssetBundle.LoadFromStream(null), null, "a null stream is refused");
        // A bundle of scenes answers its scene paths and refuses asset loads, whatever the name.
        AssetBundle scenes = AssetBundle.LoadFromFile(Path.Combine(Environment.CurrentDirectory, SceneBundleFile));
        Check.True(scenes != null && scenes.isStreamedSceneAssetBundle, "a bundle of scenes");
        string[] scenePaths = scenes.GetAllScenePaths();
        Check.True(scenePaths.Length == 1 && scenePaths[0] == ScenePath, "its scene paths");
        Check.Equal(0, scenes.GetAllAssetNames().Length, "a bundle of scenes names no assets");
        foreach (string method in new string[] { "LoadAsset_Internal", "LoadAssetAsync_Internal", "LoadAssetWithSubAssets_Internal",
            "LoadAssetWithSubAssetsAsync_Internal" })
        {
            MethodInfo load = typeof(AssetBundle).GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance);
            foreach (string name in new string[] { null, ScenePath })
                Check.Throws<InvalidOperationException>(() => Rethrow(load, scenes, name),
                    "This method cannot be used on a streamed scene AssetBundle.", method + " on a bundle of scenes");
        }

        CheckManifest();

        AssetBundle.UnloadAllAssetBundles(true);
        Check.Equal(0, AssetBundle.GetAllLoadedAssetBundles().Length, "every bundle unloaded");
    }
}
