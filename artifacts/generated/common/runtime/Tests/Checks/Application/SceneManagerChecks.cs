// Scenes: handles of the loaded, created and unknown scenes, the scene list and the build's list
// with their range exceptions, the duplicate and empty names of CreateScene, renaming, roots moved
// between scenes, merges, unloads, and the roots read into a list that is too short or through an
// unknown handle.
using System;
using System.Collections.Generic;
using System.Reflection;
using QueltEngine;
using QueltEngine.SceneManagement;
using Object = QueltEngine.Object;

public class SceneManagerChecks : CheckGroup
{
    public override string Name { get { return "SceneManager"; } }

    static Scene SceneOfHandle(int handle)
    {
        object scene = new Scene();
        typeof(Scene).GetField("m_Handle", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(scene, handle);
        return (Scene)scene;
    }

    static void ReadRoots(int handle, List<GameObject> list)
    {
        MethodInfo read = typeof(Scene).GetMethod("GetRootGameObjectsInternal", BindingFlags.NonPublic | BindingFlags.Static);
        read.Invoke(null, new object[] { handle, list });
    }

    public override void Run()
    {
        Check.True(!new Scene().IsValid(), "handle 0 is no scene");
        Check.Equal(null, new Scene().name, "the name of no scene");
        Check.Equal(null, new Scene().path, "the path of no scene");
        Check.Equal(-1, new Scene().buildIndex, "the build index of no scene");
        Check.Equal(0, new Scene().rootCount, "the root count of no scene");
        Check.Equal(new string('0', 32), (string)typeof(Scene).GetProperty("guid", BindingFlags.NonPublic | BindingFlags.Instance)
            .GetValue(new Scene(), null), "the GUID of no scene");

        Scene main = SceneManager.GetActiveScene();
        Check.True(main.IsValid() && main.isLoaded, "the first scene is loaded and active");
        Check.Equal("Main", main.name, "the first scene's name");
        Check.Equal("Assets/Scenes/Main.quelt", main.path, "the first scene's path");
        Check.Equal(0, main.buildIndex, "the first scene's build index");
        Check.True(!main.isDirty, "a player scene is never dirty");
        Check.Equal(main, SceneManager.GetSceneByName("Main"), "found by name");
        Check.Equal(main, SceneManager.GetSceneByPath("Assets/Scenes/Main.quelt"), "found by path");
        Check.Equal(0, SceneManager.GetSceneByPath("Assets/Scenes/Nowhere.quelt").handle, "an unknown path");
        Check.Equal(main, SceneManager.GetSceneByBuildIndex(0), "found by build index");
        Check.Equal(2, SceneManager.sceneCountInBuildSettings, "the build lists two scenes");
        Check.Equal(0, SceneManager.GetSceneByBuildIndex(1).handle, "a build scene that is not loaded has no handle");
        Check.Throws<ArgumentException>(() => SceneManager.GetSceneByBuildIndex(2),
            "GetSceneByBuildIndex: Invalid build index: 2\nTo add a scene to the build settings use the menu File->Build Settings...",
            "a build index past the build's list");
        Check.Throws<ArgumentException>(() => SceneManager.GetSceneByBuildIndex(-1),
            "GetSceneByBuildIndex: Invalid build index: -1\nTo add a scene to the build settings use the menu File->Build Settings...",
            "a negative build index");
        Check.Equal("Assets/Scenes/Second.quelt", SceneUtility.GetScenePathByBuildIndex(1), "the second build scene's path");
        Check.Equal("", SceneUtility.GetScenePathByBuildIndex(7), "no path past the build's list");
        Check.Equal(1, SceneUtility.GetBuildIndexByScenePath("Assets/Scenes/Second.quelt"), "the second build scene's index");
        Check.Equal(-1, SceneUtility.GetBuildIndexByScenePath("Assets/Scenes/Nowhere.quelt"), "a path not in the build");

        int count = SceneManager.sceneCount;
        Check.True(count >= 1, "at least the first scene is listed");
        Check.Equal(main, SceneManager.GetSceneAt(0), "the first listed scene");
        Check.Throws<IndexOutOfRangeException>(() => SceneManager.GetSceneAt(count), "Scene index \"" + count + "\" is out of range.",
            "the scene count as an index");
        Check.Throws<IndexOutOfRangeException>(() => SceneManager.GetSceneAt(-1), "Scene index \"-1\" is out of range.",
            "a negative scene index");

        Check.Throws<ArgumentNullException>(() => SceneManager.CreateScene(null), null, "a null scene name");
        Check.Throws<ArgumentException>(() => SceneManager.CreateScene(""), "The input scene name cannot be empty",
            "an empty scene name");
        Check.Throws<ArgumentException>(() => SceneManager.CreateScene("Main"), "Scene with name \"Main\" already exists",
            "the name of a loaded scene");
        Scene scratch = SceneManager.CreateScene("Scratch Checks");
        Check.True(scratch.IsValid() && scratch.isLoaded, "a created scene is loaded");
        Check.Equal(count + 1, SceneManager.sceneCount, "a created scene is listed");
        Check.Equal("", scratch.path, "a created scene has no path");
        Check.Equal(-1, scratch.buildIndex, "a created scene is not in the build");
        Check.Equal(main, SceneManager.GetActiveScene(), "a created scene is not made active");
        Check.Throws<ArgumentException>(() => SceneManager.CreateScene("Scratch Checks"),
            "Scene with name \"Scratch Checks\" already exists", "the name of a created scene");
        scratch.name = "Renamed Checks";
        Check.Equal("Renamed Checks", scratch.name, "a created scene can be renamed");
        Check.Throws<InvalidOperationException>(() => { Scene saved = main; saved.name = "Other"; },
            "Setting a name on a saved scene is not allowed (the filename is used as name). Scene: 'Assets/Scenes/Main.quelt'",
            "renaming a scene of the build");
        Scene unknown = SceneOfHandle(0x7654321);
        unknown.name = "Nothing";
        Check.Equal(null, unknown.name, "renaming an unknown scene does nothing");

        Check.Throws<ArgumentException>(() => SceneManager.SetActiveScene(unknown), "SceneManager.SetActiveScene failed; invalid scene",
            "activating an unknown scene");
        Check.Throws<ArgumentException>(() => SceneManager.UnloadScene(unknown), "Scene to unload is invalid", "unloading an unknown scene");
        Check.Throws<ArgumentException>(() => SceneManager.UnloadSceneAsync(unknown), "Scene to unload is invalid",
            "unloading an unknown scene later");
        Check.Throws<ArgumentException>(() => SceneManager.UnloadScene("No Such Scene"), "Scene to unload is invalid",
            "unloading an unknown scene by name");
        Check.Throws<ArgumentException>(() => SceneManager.MergeScenes(unknown, unknown), "DestinationScene is invalid",
            "the destination is checked first");
        Check.Throws<ArgumentException>(() => SceneManager.MergeScenes(unknown, scratch), "Source scene is invalid",
            "then the source");

        GameObject root = new GameObject("Scene Checks Root");
        GameObject child = new GameObject("Scene Checks Child");
        child.transform.SetParent(root.transform, false);
        Check.Throws<ArgumentException>(() => SceneManager.MoveGameObjectToScene(root, unknown), "Destination scene is not valid",
            "moving into an unknown scene");
        Check.Throws<NullReferenceException>(() => SceneManager.MoveGameObjectToScene(null, scratch), null, "moving no GameObject");
        Check.Throws<ArgumentException>(() => SceneManager.MoveGameObjectToScene(child, scratch), "Gameobject is not a root in a scene",
            "moving a child");
        SceneManager.MoveGameObjectToScene(root, scratch);
        Check.Equal(scratch, root.scene, "the root is in the created scene");
        Check.Equal(1, scratch.rootCount, "the created scene has the one root");
        GameObject[] roots = scratch.GetRootGameObjects();
        Check.True(roots.Length == 1 && roots[0] == root, "the created scene's roots");

        // The roots go into a list whose backing array is too short: it gets a new one first.
        List<GameObject> shortList = new List<GameObject>();
        ReadRoots(scratch.handle, shortList);
        Check.True(shortList.Count == 1 && shortList[0] == root, "the roots of a list that had no room");
        // An unknown handle leaves the list as it was.
        List<GameObject> kept = new List<GameObject> { child };
        ReadRoots(unknown.handle, kept);
        ReadRoots(0, kept);
        Check.True(kept.Count == 1 && kept[0] == child, "an unknown handle writes nothing");

        SceneManager.MergeScenes(scratch, scratch);
        Check.Equal(1, scratch.rootCount, "merging a scene into itself does nothing");
        int mainRoots = main.rootCount;
        SceneManager.MergeScenes(scratch, main);
        Check.Equal(main, root.scene, "merged roots move to the destination");
        Check.Equal(mainRoots + 1, main.rootCount, "the destination gained the root");
        Object.DestroyImmediate(root);

        // A load the scene manager refuses gives no operation (the refusal is its log entry).
        Check.Equal(null, SceneManager.LoadSceneAsync("No Such Scene", LoadSceneMode.Additive), "loading a scene not in the build");
        Check.Equal(null, SceneManager.LoadSceneAsync(9, LoadSceneMode.Additive), "loading a build index past the list");
        Scene later = SceneManager.CreateScene("Unload Later Checks");
        AsyncOperation unloading = SceneManager.UnloadSceneAsync(later);
        Check.True(unloading != null, "unloading a created scene later is an operation");

        Scene other = SceneManager.CreateScene("Unload Checks");
        Check.True(SceneManager.UnloadScene(other), "a created scene unloads");
        Check.True(!other.IsValid(), "an unloaded scene's handle finds nothing");
        Check.True(!other.isLoaded, "an unloaded scene is not loaded");
        if (scratch.IsValid())
            SceneManager.UnloadScene(scratch);
        Check.Equal(main, SceneManager.GetActiveScene(), "the first scene stays active");
    }
}
