#pragma once
// The level under which every scene and asset class sits (components, GameObjects and named
// assets); the global and level managers stand beside it, directly under Object. It adds no
// field and keeps every Object operation. Abstract: its factory makes nothing.
#include "Runtime/Objects/Object/Object.h"

class EditorExtension : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(EditorExtension, Object)

public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EditorExtension() override;

    /// No fields: the base of every scene and asset class's field list.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        (void)transfer;
    }
};
