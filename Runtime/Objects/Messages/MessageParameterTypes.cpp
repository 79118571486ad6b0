/*
 * Turns a persistent class ID into a type record's address, through the class catalogue or by
 * offset from kFirstParameterTypeID.
 */
#include "Runtime/Objects/Messages/MessageParameterTypes.h"

#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ParameterTypes.h"

const TypeRecord* MessageParameterClass(MessageParameterClassID id)
{
    return GetClassCatalogueRecord(id);
}

const TypeRecord* MessageParameterType(MessageParameterTypeID id)
{
    return &GetParameterTypeRecord(size_t(id - kFirstParameterTypeID));
}
