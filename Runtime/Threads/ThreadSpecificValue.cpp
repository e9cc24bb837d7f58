/*
 * Keeps one pointer per thread under a pthread key that lives as long as the object; no cleanup
 * callback is registered, so callers free what the pointers refer to.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"

#include "Runtime/Utilities/LogAssert.h"

ThreadSpecificValue::ThreadSpecificValue()
{
    int rc = pthread_key_create(&m_Key, nullptr);
    if (rc != 0)
        ErrorString("rc != 0");
}

ThreadSpecificValue::~ThreadSpecificValue()
{
    int rc = pthread_key_delete(m_Key);
    if (rc != 0)
        ErrorString("rc != 0");
}

void* ThreadSpecificValue::GetValue() const
{
    return pthread_getspecific(m_Key);
}

void ThreadSpecificValue::SetValue(void* value)
{
    pthread_setspecific(m_Key, value);
}
