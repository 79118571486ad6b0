#pragma once
// The base of the legacy screen-space GUI components (class 133, abstract): a behaviour with no
// stored fields of its own. The GUI layer that draws the elements of a camera keeps their
// registry; until it exists, joining and leaving the lists changes nothing. Main thread.
#include "Runtime/Objects/Behaviours/Behaviour.h"

class GUIElement : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(GUIElement, Behaviour)

public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUIElement() override;

    /// The behaviour's fields; the element adds none.
    QUELT_DECLARE_OBJECT_TRANSFERS

    void AddToManager() override;
    void RemoveFromManager() override;
};
