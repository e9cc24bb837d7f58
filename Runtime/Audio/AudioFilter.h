#pragma once
// The base of the effect components: each owns one kit effect unit of a kind
// its class fixes and mirrors its settings into the unit's parameters. The
// filter never places its unit: a source on the same game object puts it on
// its wet group, a listener on the manager's wet group. Disabling a filter
// only bypasses its unit.

#include "Runtime/BaseClasses/Behaviour.h"

class AudioKitChannelGroup;
class AudioKitDSP;
class GameObject;

class AudioFilter : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioFilter, Behaviour, 181)
    MIVRA_DECLARE_SERIALIZE()

    AudioFilter(BaseAllocator* allocator, ObjectCreationMode mode, int dspType);
    ~AudioFilter() override;

    void OnAfterLoad(int mode) override;
    // Writes every parameter into the unit, when there is one.
    void Update() override;

    // The unit; one made here is bypassed by the enabled flag and gets the
    // settings at once. Null when the kit cannot make one.
    AudioKitDSP* GetDSP();
    void ReleaseDSP();

protected:
    struct Parameter
    {
        int index;
        float value;
    };
    static constexpr int kMaxParameters = 15;

    // Fills the parameters in increasing index order and answers their count.
    virtual int GetParameters(Parameter* parameters) const = 0;

    // A script's setter: no clamp, the unit follows at once.
    template <class T> void SetFromScript(T& field, T value)
    {
        field = value;
        Update();
        SetDirty();
    }

    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void CreateDSP();

    int m_DSPType;
    AudioKitDSP* m_DSP = nullptr;
};

// Puts the unit of every filter on the game object, enabled or not, in
// component order at the end of the group's chain, taking each from the
// chain it was on.
void ApplyAudioFilters(GameObject& gameObject, AudioKitChannelGroup* group);
