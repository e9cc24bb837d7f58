/*
 * Works out the wind acting on a box as the sum of what each listed zone adds. A zone counts while
 * its node is linked into the shared list, between AddToManager and RemoveFromManager. UpdateAll
 * advances the eased strengths and the pulse phase, which ComputeTotalWindForce then only reads,
 * so settings reach the wind through updates. In the result, xyz is direction times strength and w
 * is turbulence.
 */
#include "Runtime/Terrain/WindZone.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS(WindZone, kConcreteClass)

namespace
{
// Share of the remaining gap closed per update, not per second: from 0 towards 1, one update gives
// 0.005 and 200 give about 0.63.
constexpr float kEasing = 0.005f;
// Below this the probe point sits on the zone's centre and has no direction.
constexpr float kMinimumLength = 1e-5f;
} // namespace

template <class TransferFunction> void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

MIVRA_IMPLEMENT_SERIALIZE(WindZone)

WindZone::WindZone(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

WindZone::~WindZone() = default;

IntrusiveList& GetWindZoneList()
{
    static IntrusiveList zones;
    return zones;
}

void WindZone::AddToManager()
{
    GetWindZoneList().PushBack(m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.Unlink();
}

void WindZone::Update()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    // Real time: the pulse keeps moving while the game is paused. A capture
    // at a fixed rate shows it at the capture's pace.
    UpdateWind(time != nullptr ? time->GetCapturedRealtime() : 0.0);
}

void WindZone::SetSetting(float WindZone::*field, float value)
{
    // A NaN let in here would stay in the eased strengths for good, since each update mixes in the
    // previous value.
    if (!std::isfinite(value))
    {
        ErrorStringWithInstanceID(
            FormatString("Wind zone setting %f is not a finite number and is refused", value),
            GetInstanceID());
        return;
    }
    this->*field = value;
    SetDirty();
}

void WindZone::UpdateWind(double realtime)
{
    // Taken from absolute time rather than summed, so skipped updates do not shift the pulse.
    m_PulsePhase = float(realtime) * 3.1415927f * m_WindPulseFrequency;
    m_CurrentMain = m_WindMain * kEasing + m_CurrentMain * (1.0f - kEasing);
    m_CurrentTurbulence = m_WindTurbulence * kEasing + m_CurrentTurbulence * (1.0f - kEasing);
}

void WindZone::UpdateAll(IntrusiveList& zones)
{
    for (IntrusiveListNode& node : zones)
        static_cast<ListNode<WindZone>&>(node).GetData()->Update();
}

Vector4f WindZone::ComputeWindForce(const Vector4f& accumulated, const AABB& bounds) const
{
    Vector4f wind = accumulated;
    const Vector3f& centre = bounds.m_Center;
    // Half the extent above the centre, which is three quarters of the box's height: for a box
    // from 0 to 8, y is 6.
    const Vector3f probe(centre.x, centre.y + 2.0f * bounds.m_Extent.y * 0.25f, centre.z);
    // The position terms put separate boxes out of step: 10 units along x shift the angle by 1
    // radian.
    const float angle = centre.x * 0.1f + m_PulsePhase + 0.1f * centre.z;
    // The cosines average to between about -1 and 1, so a magnitude of 0.5 swings the pulse
    // between about 0.5 and 1.5.
    const float pulse = (std::cos(angle) + std::cos(angle * 0.375f) + std::cos(angle * 0.05f)) * 0.333f *
                            m_WindPulseMagnitude +
                        1.0f;
    const Transform* transform =
        GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return wind;
    if (m_Mode != 0)
    {
        const Vector3f zone = transform->GetWorldPosition();
        // Squared distance over squared radius: 5 units away with radius 10 leaves 0.75, and a
        // zone inside the box gives 1.
        const float falloff = 1.0f - SqrDistancePointAABB(zone, bounds) / (m_Radius * m_Radius);
        // Negated so that the NaN from a zero radius with the zone inside the box also returns
        // here.
        if (!(falloff > 0.0f))
            return wind;
        const Vector3f direction = probe - zone;
        const float length = Magnitude(direction);
        const float strength = pulse * falloff;
        if (length > kMinimumLength)
        {
            wind.x += direction.x / length * m_CurrentMain * strength;
            wind.y += direction.y / length * m_CurrentMain * strength;
            wind.z += direction.z / length * m_CurrentMain * strength;
        }
        // Turbulence needs no direction, so it is added even at the zone's centre.
        wind.w += strength * m_CurrentTurbulence;
        return wind;
    }
    // Any zone of mode 0 blows along its forward axis with no falloff; its position and radius
    // play no part.
    const Vector3f forward = transform->RotateVectorToWorld(Vector3f(0.0f, 0.0f, 1.0f));
    const float length = Magnitude(forward);
    wind.x += forward.x / length * m_CurrentMain * pulse;
    wind.y += forward.y / length * m_CurrentMain * pulse;
    wind.z += forward.z / length * m_CurrentMain * pulse;
    wind.w += pulse * m_CurrentTurbulence;
    return wind;
}

Vector4f ComputeTotalWindForce(IntrusiveList& zones, const AABB& bounds)
{
    Vector4f wind(0.0f, 0.0f, 0.0f, 0.0f);
    for (IntrusiveListNode& node : zones)
        wind = static_cast<ListNode<WindZone>&>(node).GetData()->ComputeWindForce(wind, bounds);
    return wind;
}
