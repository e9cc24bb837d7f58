#include "Runtime/Misc/Player/PlayerManagerStubs.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

#include <cctype>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS(PlayerSettings, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(PlayerSettings)
MIVRA_IMPLEMENT_OBJECT_CLASS(InputManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(InputManager)
MIVRA_IMPLEMENT_OBJECT_CLASS(BuildSettings, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(BuildSettings)
MIVRA_IMPLEMENT_OBJECT_CLASS(QualitySettings, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(QualitySettings)
MIVRA_IMPLEMENT_OBJECT_CLASS(TimeManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(TimeManager)
MIVRA_IMPLEMENT_OBJECT_CLASS(RenderManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(RenderManager)

PlayerSettings::PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_RunInBackground, "runInBackground");
}

void PlayerSettings::SetRunInBackground(bool value)
{
    m_RunInBackground = value;
    SetDirty();
}

InputManager::InputManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

// The stand-ins store no fields of their own.
template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void RenderManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

BuildSettings::BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Version, "m_Version");
}

int BuildSettings::GetNumericVersion() const
{
    return ::GetNumericVersion(m_Version);
}

int GetNumericVersion(const std::string& version)
{
    if (version.empty())
        return 0;
    const auto digit = [&version](std::size_t index) -> unsigned
    { return index < version.size() ? static_cast<unsigned>(version[index] - '0') & 0xFu : 0u; };
    const auto isDigit = [&version](std::size_t index)
    { return index < version.size() && std::isdigit(static_cast<unsigned char>(version[index])); };

    unsigned majorTens = 0;
    unsigned majorUnits = digit(0);
    std::size_t next = 1;
    if (isDigit(1))
    {
        majorTens = majorUnits;
        majorUnits = digit(1);
        next = 2;
    }
    unsigned minor = 0;
    unsigned fix = 0;
    if (next < version.size() && version[next] == '.')
    {
        minor = digit(next + 1);
        next += 2;
        if (next < version.size() && version[next] == '.')
        {
            fix = digit(next + 1);
            next += 2;
        }
    }
    unsigned release = 0x80;
    unsigned number = 0;
    if (next < version.size())
    {
        switch (version[next])
        {
        case 'd':
        case 'D':
            release = 0x20;
            break;
        case 'a':
        case 'A':
            release = 0x40;
            break;
        case 'b':
        case 'B':
            release = 0x60;
            break;
        case 'f':
        case 'F':
        case 'r':
        case 'R':
            release = 0x80;
            break;
        default:
            release = 0;
            break;
        }
        // The number's digits from the right: units, tens, hundreds.
        const std::size_t first = next + 1;
        const std::size_t count = std::min<std::size_t>(3, version.size() - std::min(first, version.size()));
        for (std::size_t i = 0; i < count; ++i)
            number += digit(first + count - 1 - i) << (4 * i);
    }
    return static_cast<int>((majorTens << 28) | (majorUnits << 24) | (minor << 20) | (fix << 16) |
                            (release << 8)) +
           static_cast<int>(number);
}

QualitySettings::QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

TimeManager::TimeManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    ResetTime();
}

TimeManager::~TimeManager()
{
    if (GetTimeManagerInterface() == this)
        SetTimeManagerInterface(nullptr);
}

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedDeltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
}

void TimeManager::Update()
{
    ++m_FrameCount;
    const AbsoluteTime now = GetAbsoluteTime();
    const double elapsed =
        static_cast<double>(AbsoluteTimeToNanoseconds(ElapsedAbsoluteTime(now, m_LastRealTime))) * 1e-9;
    m_LastRealTime = now;
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        m_Time += 0.02 * m_TimeScale;
        return;
    }
    m_Time += std::max(std::min(elapsed, static_cast<double>(m_MaximumTimestep)), 1e-5) * m_TimeScale;
}

bool TimeManager::StepFixed()
{
    const double next = m_FixedTime + m_FixedDeltaTime;
    // A clock that is not a number would grant steps for ever.
    if (!std::isfinite(next) || (next > m_Time && !m_FirstFixedFrameAfterReset))
    {
        m_InsideFixedStep = false;
        return false;
    }
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime = next;
    m_FirstFixedFrameAfterReset = false;
    m_InsideFixedStep = true;
    return true;
}

void TimeManager::ResetTime()
{
    m_Time = 0.0;
    m_FixedTime = 0.0;
    m_FrameCount = 0;
    m_FirstFrameAfterReset = true;
    m_FirstFixedFrameAfterReset = true;
    m_InsideFixedStep = false;
    m_LastRealTime = GetAbsoluteTime();
}

void TimeManager::SetPause(bool)
{
    m_FirstFrameAfterPause = true;
}

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return GetManagerOfClass<PlayerSettings>(kPlayerSettingsSlot);
}

InputManager* GetInputManagerPtr()
{
    return GetManagerOfClass<InputManager>(kInputManagerSlot);
}

BuildSettings* GetBuildSettingsPtr()
{
    return GetManagerOfClass<BuildSettings>(kBuildSettingsSlot);
}

QualitySettings* GetQualitySettingsPtr()
{
    return GetManagerOfClass<QualitySettings>(kQualitySettingsSlot);
}

TimeManager* GetTimeManagerPtr()
{
    return GetManagerOfClass<TimeManager>(kTimeManagerSlot);
}

RenderManager* GetRenderManagerPtr()
{
    return GetManagerOfClass<RenderManager>(kRenderManagerSlot);
}

void AttachPlayerManagerClasses()
{
    AttachClass<PlayerSettings>(&PlayerSettings::InitializeClass, &PlayerSettings::CleanupClass);
    AttachClass<InputManager>();
    AttachClass<BuildSettings>();
    AttachClass<QualitySettings>(&QualitySettings::InitializeClass, &QualitySettings::CleanupClass);
    AttachClass<TimeManager>();
    AttachClass<RenderManager>();
}
