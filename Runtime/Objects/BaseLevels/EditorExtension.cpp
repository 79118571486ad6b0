/*
 * Supplies the class registration and the constructor and destructor of a level that only passes
 * through to Object.
 */
#include "Runtime/Objects/BaseLevels/EditorExtension.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(EditorExtension, 18)

EditorExtension::EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode)
    : Object(label, mode)
{
}

EditorExtension::~EditorExtension() = default;
