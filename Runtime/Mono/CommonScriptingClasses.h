#pragma once
// The core library's classes and methods that the whole engine reads, looked up once per load of
// the assemblies: filled by FillCommonScriptingClasses after the module tables, zeroed by
// ClearCommonScriptingClasses after them. Null until the first fill. Filled on the main thread;
// read anywhere.
#include "Runtime/Mono/ScriptingTypes.h"

struct CommonScriptingClasses
{
    ScriptingImagePtr engineImage; // the image of the managed QueltEngine.Object
    ScriptingClassPtr enumBase;    // the runtime's enumeration base class
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr systemType;
    ScriptingClassPtr valueType;
    ScriptingClassPtr attribute;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr attributeUsageAttribute;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byte;
    ScriptingClassPtr character;
    ScriptingClassPtr string;
    ScriptingClassPtr single;
    ScriptingClassPtr singleArray; // rank 1
    ScriptingClassPtr doubleClass;
    ScriptingMethodPtr iEnumeratorMoveNext;
    ScriptingMethodPtr iEnumeratorGetCurrent;
    ScriptingMethodPtr iDisposableDispose;
};

const CommonScriptingClasses& GetCommonScriptingClasses();
/// Looks the table up; a missing class or method is logged and leaves its slot null.
void FillCommonScriptingClassTable();
void ClearCommonScriptingClassTable();
