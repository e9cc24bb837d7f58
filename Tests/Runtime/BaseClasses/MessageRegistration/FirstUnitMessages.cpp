/*
 * Defines messages that repeat or contradict those of other units, plus one notification message
 * that stays unnumbered.
 */
#include "Tests/Runtime/BaseClasses/MessageRegistration/TestMessages.h"

MessageIdentifier gFirstUnitShared("TestShared", kMsgScriptMethods, kMsgParamInt, "NetworkPlayer");
MessageIdentifier gFirstUnitConflict("TestConflict", kMsgScriptMethods, kMsgParamInt);
MessageIdentifier gFirstUnitNotification("TestNotification", kMsgNotificationReceivers);
