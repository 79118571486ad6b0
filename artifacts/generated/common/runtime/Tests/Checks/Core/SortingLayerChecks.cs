// SortingLayer: the neutral answers for unknown names and IDs, and the default layer.
using System;
using QueltEngine;

public class SortingLayerChecks : CheckGroup
{
    public override string Name { get { return "SortingLayer"; } }

    public override void Run()
    {
        Check.Equal(0, SortingLayer.GetLayerValueFromName(""), "an empty name has value 0");
        Check.Equal(0, SortingLayer.GetLayerValueFromName(null), "a null name has value 0");
        Check.Equal(0, SortingLayer.NameToID("no such sorting layer"), "an unknown name has ID 0");
        SortingLayer[] layers = SortingLayer.layers;
        Check.True(layers != null && layers.Length > 0, "the game has its sorting layers, the default one at least");
        Check.Equal("Default", SortingLayer.IDToName(0), "ID 0 is the default layer");
        Check.True(SortingLayer.IsValid(0), "ID 0 is valid");
        Check.Equal(false, SortingLayer.IsValid(unchecked((int)0xDEADBEEF)), "an unknown ID is invalid");
        foreach (SortingLayer layer in layers)
            Check.Equal(layer.id, SortingLayer.NameToID(layer.name), "a layer's name gives its ID");
    }
}
