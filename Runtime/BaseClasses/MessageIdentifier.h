#pragma once
// Named messages that engine code sends to components, scripts and
// notification receivers. Each definition is a static object that registers
// itself when it is built; several source files may define the same name,
// and all definitions of one name must agree.

#include <list>
#include <map>
#include <string>

enum MessageOptions
{
    kMsgScriptMethods = 1 << 0,
    kMsgNotificationReceivers = 1 << 1,
    kMsgEnabledScriptsOnly = 1 << 2,
};

// Argument types that are not engine classes; above every class ID. A
// parameter class of 0 means no argument.
enum MessageParameterClass
{
    kMsgParamInt = 100000,
    kMsgParamBool = 100001,
    kMsgParamFloat = 100002,
    kMsgParamScriptObject = 100003,
    kMsgParamCollision = 100004,
};

struct MessageIdentifier
{
    // Registers this object; the strings are kept, not copied, so they must
    // live as long as the program (string literals).
    MessageIdentifier(const char* name, int options = 0, int parameterClassID = 0,
                      const char* scriptParameterName = nullptr);
    // Copies are plain values and do not register.
    MessageIdentifier(const MessageIdentifier&) = default;
    MessageIdentifier& operator=(const MessageIdentifier&) = default;

    const char* messageName;
    // The scripting-side type the argument is presented as; may be null.
    const char* scriptParameterName;
    // Given at engine start-up; -1 until then.
    int messageID;
    int parameterClassID;
    int options;
};

using MessageIdentifierList = std::list<MessageIdentifier*>;
using MessageIdentifiersByName = std::map<std::string, MessageIdentifier>;

// Every definition in construction order. Created on first use, so it works
// from any source file's static set-up.
MessageIdentifierList& GetRegisteredMessageIdentifiers();

// The first definition of each name whose kMsgNotificationReceivers bit
// equals the flag, ordered by name; later definitions that disagree with it
// are reported.
MessageIdentifiersByName CollectMessageIdentifiersByName(bool notificationReceivers);

// Engine cleanup: frees the list (the identifiers themselves are static).
void FreeMessageIdentifierRegistrationList();
