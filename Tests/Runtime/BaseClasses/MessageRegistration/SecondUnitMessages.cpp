#include "Tests/Runtime/BaseClasses/MessageRegistration/TestMessages.h"

// Byte-wise order puts lower case after every capital.
MessageIdentifier gSecondUnitLowerCase("testLowerCase");
MessageIdentifier gSecondUnitShared("TestShared", kMsgScriptMethods, kMsgParamInt, "NetworkPlayer");
// Disagrees with the first unit's definition in parameter, script type and options.
MessageIdentifier gSecondUnitConflict("TestConflict", kMsgScriptMethods | kMsgEnabledScriptsOnly,
                                      kMsgParamFloat, "Number");
