/*
 * Keeps a process-wide list of message definitions and merges them by name on request. Each
 * MessageIdentifier constructor appends its own address to the list, which is created by whichever
 * call comes first. CollectMessageIdentifiersByName then walks that list in construction order,
 * keeps the first definition of each name and passes later ones to ReportConflicts. A conflict is
 * only logged, so the first definition stays in force.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// A plain pointer is constant-initialised, so it is valid before any static
// constructor runs, whichever source file's set-up comes first.
MessageIdentifierList* g_RegisteredMessageIdentifiers = nullptr;

bool SameScriptParameterName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

constexpr const char* kReportFile = "Runtime/BaseClasses/MessageIdentifier";
// Passed to the log as the line of the report. The two parameter checks share one text, so 55 or
// 63 tells whether the class ID or the script type differed.
constexpr int kParameterConflictLine = 55;
constexpr int kScriptParameterConflictLine = 63;
constexpr int kOptionsConflictLine = 70;

void ReportConflict(const std::string& message, int line)
{
    ReportLogMessage(message.c_str(), 0, kReportFile, line, kLogModeError, 0, 0);
}

void ReportConflicts(const MessageIdentifier& first, const MessageIdentifier& later)
{
    const std::string name = first.messageName;
    const std::string parameterConflict = "There are conflicting definitions of the message: " + name +
                                          ". The parameter of one message has to be the same across all "
                                          "definitions of that message.";
    if (later.parameterClassID != first.parameterClassID)
        ReportConflict(parameterConflict, kParameterConflictLine);
    if (!SameScriptParameterName(later.scriptParameterName, first.scriptParameterName))
        ReportConflict(parameterConflict, kScriptParameterConflictLine);
    if (later.options != first.options)
        ReportConflict("There are conflicting options of the message: " + name, kOptionsConflictLine);
}
} // namespace

MessageIdentifier::MessageIdentifier(const char* name, int options, int parameterClassID,
                                     const char* scriptParameterName)
    : messageName(name), scriptParameterName(scriptParameterName), messageID(-1),
      parameterClassID(parameterClassID), options(options)
{
    GetRegisteredMessageIdentifiers().push_back(this);
}

MessageIdentifierList& GetRegisteredMessageIdentifiers()
{
    if (g_RegisteredMessageIdentifiers == nullptr)
        g_RegisteredMessageIdentifiers = new MessageIdentifierList;
    return *g_RegisteredMessageIdentifiers;
}

MessageIdentifiersByName CollectMessageIdentifiersByName(bool notificationReceivers)
{
    MessageIdentifiersByName byName;
    for (const MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        // Options of 5 (1 | 4) give 5 & 2 = 0, so such a message is kept only when the flag is
        // false.
        const bool isNotification = (identifier->options & kMsgNotificationReceivers) != 0;
        if (isNotification != notificationReceivers)
            continue;
        // emplace leaves an existing entry alone, and what it stores is a copy: a messageID set
        // later on the registered object does not reach the map.
        auto [entry, inserted] = byName.emplace(identifier->messageName, *identifier);
        if (!inserted)
            ReportConflicts(entry->second, *identifier);
    }
    return byName;
}

void FreeMessageIdentifierRegistrationList()
{
    delete g_RegisteredMessageIdentifiers;
    // Back to null, so a later call starts a new, empty list instead of using freed memory.
    g_RegisteredMessageIdentifiers = nullptr;
}
