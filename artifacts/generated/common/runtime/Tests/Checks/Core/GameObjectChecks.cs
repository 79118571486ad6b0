// GameObject: creation and names, layers, tags and their searches, activity, components, and a
// wrapper whose native object is gone.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class GameObjectChecks : CheckGroup
{
    public override string Name { get { return "GameObject"; } }

    public override void Run()
    {
        GameObject unnamed = new GameObject();
        Check.Equal("New Game Object", unnamed.name, "the name of a GameObject made without one");
        Check.True(unnamed.transform != null, "a new GameObject has its transform");
        Check.True(unnamed.activeSelf && unnamed.activeInHierarchy, "a new GameObject is active");

        unnamed.layer = 5;
        Check.Equal(5, unnamed.layer, "layer 5");
        unnamed.layer = 32;
        Check.Equal(5, unnamed.layer, "layer 32 is refused and the old layer kept");

        Check.Throws<QueltException>(() => GameObject.FindGameObjectWithTag("NoSuchTag"), "Tag: NoSuchTag is not defined.",
            "searching an undefined tag");
        Check.Throws<QueltException>(() => GameObject.FindGameObjectsWithTag("NoSuchTag"), "Tag: NoSuchTag is not defined.",
            "searching all of an undefined tag");
        Check.Throws<ArgumentException>(() => GameObject.FindGameObjectWithTag(""), "Tag: tag name is null or empty.",
            "searching an empty tag");
        Check.Throws<ArgumentException>(() => GameObject.FindGameObjectsWithTag(null), "Tag: tag name is null or empty.",
            "searching a null tag");
        Check.True(!unnamed.CompareTag("NoSuchTag"), "comparing with an undefined tag answers false");
        unnamed.tag = "NoSuchTag";
        Check.Equal("Untagged", unnamed.tag, "setting an undefined tag changes nothing");
        Check.True(unnamed.CompareTag("Untagged"), "comparing with the own tag");
        // Both searches walk the tagged active list: untagged GameObjects are found by neither.
        Check.Equal(null, GameObject.FindGameObjectWithTag("Untagged"), "the first untagged GameObject is not searched");
        GameObject[] untagged = GameObject.FindGameObjectsWithTag("Untagged");
        Check.True(untagged != null && untagged.Length == 0, "untagged GameObjects are not searched: an empty array");
        GameObject[] none = GameObject.FindGameObjectsWithTag("Finish");
        Check.True(none != null && none.Length == 0, "no match gives an empty array");
        unnamed.tag = "Finish";
        Check.Equal(unnamed, GameObject.FindGameObjectWithTag("Finish"), "the tagged GameObject is found");
        Check.Equal(1, GameObject.FindGameObjectsWithTag("Finish").Length, "one tagged GameObject");

        unnamed.SetActive(false);
        Check.True(!unnamed.activeSelf && !unnamed.activeInHierarchy, "deactivated");
        Check.Equal(null, GameObject.FindGameObjectWithTag("Finish"), "an inactive GameObject is not found by tag");
        unnamed.SetActive(true);

        Check.Equal(unnamed.transform, unnamed.GetComponent<Transform>(), "GetComponent<Transform>");
        Check.Equal(unnamed.transform, (Transform)unnamed.GetComponent(typeof(Transform)), "GetComponent(Type)");
        Check.Equal(1, unnamed.GetComponents(typeof(Component)).Length, "one component");
        Check.Equal(null, unnamed.AddComponent(typeof(MonoBehaviour)), "MonoBehaviour itself cannot be added");
        Check.Equal(null, unnamed.AddComponent(typeof(string)), "a class that is no engine type cannot be added");
        Check.Throws<ArgumentException>(() => unnamed.GetComponent((Type)null), "Type cannot be null.", "a null type");
        Check.True(!unnamed.isStatic, "isStatic is always false");

        GameObject named = new GameObject("Lookup Target");
        Check.Equal(named, GameObject.Find("Lookup Target"), "found by name");
        Check.Equal(null, GameObject.Find("No Such Object"), "an unknown name finds nothing");

        GameObject gone = Check.DestroyedGameObject();
        Check.Throws<NullReferenceException>(() => { int layer = gone.layer; }, "", "layer of a destroyed GameObject");
        Check.Throws<NullReferenceException>(() => gone.SetActive(true), "", "SetActive on a destroyed GameObject");
        Check.Throws<NullReferenceException>(() => { Transform t = gone.transform; }, "", "transform of a destroyed GameObject");
        Check.Throws<NullReferenceException>(() => { string tag = gone.tag; }, "", "tag of a destroyed GameObject");
        Check.Throws<NullReferenceException>(() => gone.GetComponent<Transform>(), "", "GetComponent<T> on a destroyed GameObject");
        Check.Throws<NullReferenceException>(() => gone.SendMessage("Missing"), "", "SendMessage on a destroyed GameObject");
        Check.True(!gone.CompareTag("NoSuchTag"), "comparing a destroyed GameObject with an undefined tag raises nothing");
        Check.Throws<NullReferenceException>(() => gone.CompareTag("Untagged"), "",
            "comparing a destroyed GameObject with a defined tag");

        Object.DestroyImmediate(unnamed);
        Object.DestroyImmediate(named);
    }
}
