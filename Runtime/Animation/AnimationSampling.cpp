// Sampling of the Animation component: its states' curves are bound once,
// then evaluated at the states' sampling times and blended by layer and
// weight into every bound target, with additive states on top.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BoundValueWriter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoScript.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr float kMinWeight = 0.0001f;
// Sent with the transform change of animations that move physics.
constexpr int kAnimatePhysicsChange = 0x10;

bool IsTransformKind(int kind)
{
    return kind == kBindRotation || kind == kBindPosition || kind == kBindScale;
}

// Every curve record of the clip with its property, in binding order.
template <class Visit> void ForEachCurveRecord(AnimationClip& clip, Visit visit)
{
    const auto transformCurves = [&](auto& records, const char* attribute)
    {
        for (size_t r = 0; r < records.size(); ++r)
        {
            auto& record = records[r];
            CurveID id{record.path.c_str(), Transform::kClassID, attribute, nullptr};
            id.hash = CachedCurveIDHash(record.hash, id.path, attribute, id.classID);
            visit(id, static_cast<void*>(&record.curve), record.curve.GetKeyCount(), static_cast<UInt32>(r));
        }
    };
    transformCurves(clip.GetRotationCurves(), "m_LocalRotation");
    transformCurves(clip.GetPositionCurves(), "m_LocalPosition");
    transformCurves(clip.GetScaleCurves(), "m_LocalScale");
    std::vector<AnimationClip::FloatCurve>& floats = clip.GetFloatCurves();
    for (size_t r = 0; r < floats.size(); ++r)
    {
        AnimationClip::FloatCurve& record = floats[r];
        MonoScript* script = record.script;
        CurveID id{record.path.c_str(), record.classID, record.attribute.c_str(), script};
        id.hash = CachedCurveIDHash(record.hash, id.path, id.attribute, id.classID);
        visit(id, static_cast<void*>(&record.curve), record.curve.GetKeyCount(), static_cast<UInt32>(r));
    }
}

void BindStateCurve(const CurveIDSet& curves, const CurveID& id, void* curve, UInt32 record,
                    const std::vector<BoundCurve>& bound, const AnimationState& state, CurveTable& table)
{
    const auto found = curves.find(id);
    if (found == curves.end())
        return;
    const BoundCurve& target = bound[found->index];
    if (IsTransformKind(GetBindKind(target.kindWord)) &&
        !state.ShouldMixTransform(static_cast<Transform*>(target.targetObject)))
        return;
    table.curves[found->index] = curve;
    table.records[found->index] = record;
}

// Higher layers first, then names in descending byte order.
bool CompareStatesByLayerAndName(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return b->GetName() < a->GetName();
}

// The states' shares of one target: each layer is normalised within itself,
// the layers below share what the layers above left, and the weights that
// drive the target sum to 1 (or are all 0). The states arrive in sampling
// order; scratch holds two entries per state.
template <class TakesPart>
void ComputeLayerWeights(AnimationState* const* states, int count, TakesPart takesPart, float* weights,
                         float* groupSums, int* groups)
{
    int groupCount = 0;
    SInt32 groupLayer = count > 0 ? states[0]->GetLayer() : 0;
    groupSums[0] = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        groups[i] = 0;
        weights[i] = 0.0f;
        if (!takesPart(i))
            continue;
        if (states[i]->GetLayer() != groupLayer)
        {
            groupLayer = states[i]->GetLayer();
            groupSums[++groupCount] = 0.0f;
        }
        weights[i] = states[i]->GetWeight();
        groupSums[groupCount] += weights[i];
        groups[i] = groupCount;
    }
    float remaining = 1.0f;
    for (int g = 0; g <= groupCount; ++g)
    {
        const float sum = groupSums[g];
        groupSums[g] = remaining / std::max(sum, 1.0f);
        remaining -= remaining * sum;
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] *= groupSums[groups[i]];
        total += weights[i];
    }
    for (int i = 0; i < count; ++i)
        weights[i] = total > kMinWeight ? weights[i] / total : 0.0f;
}

// A weighted sample added to a running blend; rotations on the far side of
// the sum are flipped so that q and -q blend as the same rotation. Inlined
// so that the sums stay in registers.
[[gnu::always_inline]] inline Quaternionf Accumulated(const Quaternionf& sum, const Quaternionf& sample,
                                                      float weight)
{
    return sum + sample * (Dot(sample, sum) < 0.0f ? -weight : weight);
}

[[gnu::always_inline]] inline Vector3f Accumulated(const Vector3f& sum, const Vector3f& sample, float weight)
{
    return sum + sample * weight;
}

[[gnu::always_inline]] inline float Accumulated(float sum, float sample, float weight)
{
    return sum + sample * weight;
}

// A position in the x, y and z lanes of a register. The plain vector type
// (not __m128) keeps its alignment as a template argument.
using PositionLanes = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline PositionLanes Accumulated(PositionLanes sum, PositionLanes sample, float weight)
{
    return _mm_add_ps(sum, _mm_mul_ps(sample, _mm_set1_ps(weight)));
}

// The first weighted sample added to an empty blend.
template <class Value> Value StartedBlend(const Value& sample, float weight)
{
    return Value(CurveValueTraits<Value>::Zero()) + sample * weight;
}

inline PositionLanes StartedBlend(PositionLanes sample, float weight)
{
    return Accumulated(_mm_setzero_ps(), sample, weight);
}

// Plain float stores: the intrinsics' stores may alias anything, which
// would make the blends read their states from memory after each target.
Vector3f ToVector3(PositionLanes lanes)
{
    return Vector3f(lanes[0], lanes[1], lanes[2]);
}

void WriteBlended(void* rotation, const Quaternionf& sum)
{
    *static_cast<Quaternionf*>(rotation) = NormalizedOrIdentity(sum);
}

void WriteBlended(const BoundCurve& bound, int kind, const Vector3f& sum)
{
    *static_cast<Vector3f*>(bound.address) = sum;
    if (kind == kBindScale)
        static_cast<Transform*>(bound.targetObject)->RecalculateScaleKind();
}

// A state's rows of its clip's shared key segments at its time, with the
// time into the segment; no rows where its curves evaluate one by one.
// No member initialisers: the passes keep arrays of these on the stack.
struct SegmentRows
{
    const SharedKeySegments::Row* rows;
    float offset;
};

constexpr SegmentRows kNoRows{nullptr, 0.0f};

[[gnu::always_inline]] inline SegmentRows RowsAt(const SharedKeySegments& segments, float time)
{
    const int segment = segments.IsEmpty() ? -1 : segments.SegmentAt(time);
    if (segment < 0)
        return kNoRows;
    return {segments.Rows(segment), time - segments.SegmentStart(segment)};
}

// What one blending pass reads of an active state.
struct StateSamples
{
    void* const* curves;
    const UInt32* records;
    float time;
    SegmentRows rotations;
    SegmentRows positions;
};

} // namespace

enum class BlendWay : UInt8
{
    kSkip,
    kRotation,
    kPosition,
    kScale,
    kFloat,
};

namespace
{
BlendWay BlendWayOf(const BoundCurve& bound)
{
    if (bound.stateMask == 0 || static_cast<SInt32>(bound.kindWord) <= 0)
        return BlendWay::kSkip;
    switch (GetBindKind(bound.kindWord))
    {
    case kBindRotation:
        return BlendWay::kRotation;
    case kBindPosition:
        return BlendWay::kPosition;
    case kBindScale:
        return BlendWay::kScale;
    default:
        return BlendWay::kFloat;
    }
}

// Targets sampled together: each state's curves are evaluated in one tight
// loop, and the blends do not wait on one another.
constexpr size_t kBlendChunk = 32;

template <class Curve> auto Evaluated(Curve& curve, float time)
{
    return curve.EvaluateClamped(time);
}

// The cubic lane by lane, in the operations of the curves' scalar one: the
// same bits in fewer instructions.
[[gnu::always_inline]] inline __m128 CubicLanes(__m128 c0, __m128 c1, __m128 c2, __m128 c3, float offset)
{
    const __m128 u = _mm_set1_ps(offset);
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c0, u), c1), u), c2), u), c3);
}

[[gnu::always_inline]] inline __m128 RowValue(const SharedKeySegments::Row& row, float offset)
{
    return CubicLanes(row.coeff[0], row.coeff[1], row.coeff[2], row.coeff[3], offset);
}

// A position's polynomial in one register.
[[gnu::always_inline]] inline PositionLanes Evaluated(AnimationCurveVec3& curve, float time)
{
    const AnimationCurveVec3::Cache* cache = curve.ClampedSegmentAt(time);
    if (cache == nullptr)
        return _mm_setzero_ps();
    const __m128 c0 = _mm_loadu_ps(&cache->coeff[0].x);
    const __m128 c1 = _mm_loadu_ps(&cache->coeff[1].x);
    const __m128 c2 = _mm_loadu_ps(&cache->coeff[2].x);
    // Ends at the last coefficient, so that nothing past the cache is read.
    const __m128 c3High = _mm_loadu_ps(&cache->coeff[2].z);
    const __m128 c3 = _mm_shuffle_ps(c3High, c3High, _MM_SHUFFLE(0, 3, 2, 1));
    return CubicLanes(c0, c1, c2, c3, time - cache->time);
}

// One state that a run blends: its curves and records from the run's first
// target on, and its rows of the run's kind.
struct RunState
{
    void* const* curves;
    const UInt32* records;
    float time;
    float weight;
    SegmentRows rows;
};

// The states of the run's mask in state order, with their weights; their count.
int GatherRunStates(const StateSamples* states, const float* weights, UInt32 mask, size_t begin, BlendWay way,
                    RunState* runStates)
{
    int count = 0;
    for (; mask != 0; mask &= mask - 1)
    {
        const int j = std::countr_zero(mask);
        const SegmentRows rows = way == BlendWay::kRotation   ? states[j].rotations
                                 : way == BlendWay::kPosition ? states[j].positions
                                                              : kNoRows;
        runStates[count++] = {states[j].curves + begin, states[j].records + begin, states[j].time, weights[j],
                              rows};
    }
    return count;
}

// Target i's position or rotation in a state that has rows.
[[gnu::always_inline]] inline PositionLanes RowSample(const RunState& state, size_t i)
{
    return RowValue(state.rows.rows[state.records[i]], state.rows.offset);
}

// Target i's position or scale in the state.
[[gnu::always_inline]] inline PositionLanes VectorSample(const RunState& state, size_t i)
{
    if (state.rows.rows != nullptr)
        return RowSample(state, i);
    return Evaluated(*static_cast<AnimationCurveVec3*>(state.curves[i]), state.time);
}

// The weighted sum of target i's positions or scales, sampled state by
// state into a running sum that stays in a register.
template <class Sample>
[[gnu::always_inline]] inline PositionLanes BlendedVectorSample(const RunState* states, int count, size_t i,
                                                                Sample sample)
{
    PositionLanes sum = StartedBlend(sample(states[0], i), states[0].weight);
    for (int n = 1; n < count; ++n)
        sum = Accumulated(sum, sample(states[n], i), states[n].weight);
    return sum;
}

// The blended positions of a run written to their targets. A state count
// known at compile time (a cross-fade's two) keeps the states in registers.
template <int kCount>
void BlendPositions(const RunState* states, int count, size_t targetCount, void* const* targets)
{
    const int n = kCount != 0 ? kCount : count;
    RunState local[kCount != 0 ? kCount : 1];
    if constexpr (kCount != 0)
    {
        std::copy(states, states + kCount, local);
        states = local;
        // Every state reading rows, the loop tests nothing per target.
        if (std::all_of(local, local + kCount,
                        [](const RunState& state) { return state.rows.rows != nullptr; }))
        {
            for (size_t i = 0; i < targetCount; ++i)
                *static_cast<Vector3f*>(targets[i]) =
                    ToVector3(BlendedVectorSample(local, kCount, i, RowSample));
            return;
        }
    }
    for (size_t i = 0; i < targetCount; ++i)
        *static_cast<Vector3f*>(targets[i]) = ToVector3(BlendedVectorSample(states, n, i, VectorSample));
}

// The samples of one run's targets per state, for blends that take several
// targets at once.
template <class Value> struct RunSamples
{
    template <class Curve> void Sample(const RunState* states, int runStateCount, size_t targetCount)
    {
        stateCount = runStateCount;
        for (int n = 0; n < stateCount; ++n)
        {
            const RunState& state = states[n];
            if constexpr (std::is_same_v<Value, Quaternionf>)
            {
                if (state.rows.rows != nullptr)
                {
                    for (size_t i = 0; i < targetCount; ++i)
                        _mm_storeu_ps(&values[n][i].x, RowSample(state, i));
                    weights[n] = state.weight;
                    continue;
                }
            }
            for (size_t i = 0; i < targetCount; ++i)
                values[n][i] = Evaluated(*static_cast<Curve*>(state.curves[i]), state.time);
            weights[n] = state.weight;
        }
    }

    // The weighted sum of target i. The first sample needs no sign test:
    // the dot product with an empty sum is never negative.
    Value Blend(size_t i) const
    {
        Value sum = StartedBlend(values[0][i], weights[0]);
        for (int n = 1; n < stateCount; ++n)
            sum = Accumulated(sum, values[n][i], weights[n]);
        return sum;
    }

    Value values[Animation::kMaxActiveStates][kBlendChunk];
    float weights[Animation::kMaxActiveStates];
    int stateCount = 0;
};

// Four rotations, one per lane, in x, y, z and w registers.
struct RotationLanes
{
    __m128 x, y, z, w;
};

// The four-component dot product in the scalar order of Dot.
__m128 DotLanes(const RotationLanes& a, const RotationLanes& b)
{
    return _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z)),
        _mm_mul_ps(a.w, b.w));
}

// The blends of targets i to i + 3, normalised, with the operations of Blend
// and NormalizedOrIdentity in their order, so that each lane gets the same
// bits as the scalar path. Stored straight into the four targets.
void BlendFourRotations(const RunSamples<Quaternionf>& samples, size_t i, void* const* targets)
{
    const auto load = [&](int n)
    {
        const Quaternionf* q = &samples.values[n][i];
        RotationLanes lanes{_mm_loadu_ps(&q[0].x), _mm_loadu_ps(&q[1].x), _mm_loadu_ps(&q[2].x),
                            _mm_loadu_ps(&q[3].x)};
        _MM_TRANSPOSE4_PS(lanes.x, lanes.y, lanes.z, lanes.w);
        return lanes;
    };
    const auto addScaled = [](RotationLanes& sum, const RotationLanes& q, __m128 weight)
    {
        sum.x = _mm_add_ps(sum.x, _mm_mul_ps(q.x, weight));
        sum.y = _mm_add_ps(sum.y, _mm_mul_ps(q.y, weight));
        sum.z = _mm_add_ps(sum.z, _mm_mul_ps(q.z, weight));
        sum.w = _mm_add_ps(sum.w, _mm_mul_ps(q.w, weight));
    };
    const __m128 zero = _mm_setzero_ps();
    RotationLanes sum{zero, zero, zero, zero};
    addScaled(sum, load(0), _mm_set1_ps(samples.weights[0]));
    for (int n = 1; n < samples.stateCount; ++n)
    {
        const RotationLanes q = load(n);
        const __m128 flip = _mm_and_ps(_mm_cmplt_ps(DotLanes(q, sum), zero), _mm_set1_ps(-0.0f));
        addScaled(sum, q, _mm_xor_ps(_mm_set1_ps(samples.weights[n]), flip));
    }
    const __m128 length = _mm_sqrt_ps(DotLanes(sum, sum));
    const __m128 tiny = _mm_cmplt_ps(length, _mm_set1_ps(0.00001f));
    RotationLanes unit{
        _mm_andnot_ps(tiny, _mm_div_ps(sum.x, length)), _mm_andnot_ps(tiny, _mm_div_ps(sum.y, length)),
        _mm_andnot_ps(tiny, _mm_div_ps(sum.z, length)),
        _mm_or_ps(_mm_and_ps(tiny, _mm_set1_ps(1.0f)), _mm_andnot_ps(tiny, _mm_div_ps(sum.w, length)))};
    _MM_TRANSPOSE4_PS(unit.x, unit.y, unit.z, unit.w);
    _mm_storeu_ps(static_cast<float*>(targets[i + 0]), unit.x);
    _mm_storeu_ps(static_cast<float*>(targets[i + 1]), unit.y);
    _mm_storeu_ps(static_cast<float*>(targets[i + 2]), unit.z);
    _mm_storeu_ps(static_cast<float*>(targets[i + 3]), unit.w);
}

// Adds one weighted sample to a running blend of the kind.
class TargetBlend
{
public:
    explicit TargetBlend(const BoundCurve& bound) : m_Bound(bound), m_Kind(GetBindKind(bound.kindWord)) {}

    // The sum stays here until Write: the target lives elsewhere in memory.
    void Add(void* curve, float time, float weight)
    {
        if (m_Kind == kBindRotation)
            m_Rotation = Accumulated(m_Rotation,
                                     static_cast<AnimationCurveQuat*>(curve)->EvaluateClamped(time), weight);
        else if (m_Kind == kBindPosition || m_Kind == kBindScale)
            m_Vector =
                Accumulated(m_Vector, static_cast<AnimationCurveVec3*>(curve)->EvaluateClamped(time), weight);
        else
            m_Float =
                Accumulated(m_Float, static_cast<AnimationCurve*>(curve)->EvaluateClamped(time), weight);
    }

    void Write(BoundValueWriter& writer)
    {
        if (m_Kind == kBindRotation)
            WriteBlended(m_Bound.address, m_Rotation);
        else if (m_Kind == kBindPosition || m_Kind == kBindScale)
            WriteBlended(m_Bound, m_Kind, m_Vector);
        else
            writer.WriteFloat(m_Bound, m_Float);
    }

private:
    const BoundCurve& m_Bound;
    int m_Kind;
    Quaternionf m_Rotation{0, 0, 0, 0};
    Vector3f m_Vector{0, 0, 0};
    float m_Float = 0.0f;
};

// Multiplies the rotation by the additive offset from the curve's first key.
Quaternionf AdditiveRotation(const Quaternionf& value, const AnimationCurveQuat& curve,
                             const Quaternionf& sample, float weight)
{
    Quaternionf offset = Conjugate(curve.GetKey(0).value) * sample;
    if (offset.w < 0.0f)
        offset = Quaternionf(-offset.x, -offset.y, -offset.z, -offset.w);
    const Quaternionf partial(weight * offset.x, weight * offset.y, weight * offset.z,
                              1 + weight * (offset.w - 1));
    return value * NormalizedOrIdentity(partial);
}
} // namespace

void Animation::SampleAndApplyStates()
{
    if ((m_SamplingDirtyFlags & kPendingRebuildBindings) != 0)
        RebuildBindings();
    if ((m_SamplingDirtyFlags & kPendingResortStates) != 0)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    if (!UpdateActiveStateMasks())
        BlendAllStates();
    else if (m_ActiveStateCount != 0)
        BlendMaskedStates();
    ApplyAdditiveStates();
    const int flags =
        static_cast<int>(m_TransformChannelMask) | (m_AnimatePhysics ? kAnimatePhysicsChange : 0);
    for (Transform* root : m_AnimatedRoots)
        root->NotifyTransformChanged(flags);
}

void Animation::SortStates()
{
    std::sort(m_States.begin(), m_States.end(), &CompareStatesByLayerAndName);
    m_SamplingDirtyFlags &= ~kPendingResortStates;
    m_ActiveStateCount = 0;
}

void Animation::RebuildBindings()
{
    GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    NotificationManager* notifications = GetNotificationManager();
    if (!m_BoundCurves.empty() && notifications != nullptr)
        notifications->RemoveReceiver(kDestroyedComponent, this);
    m_SamplingDirtyFlags &= ~kPendingRebuildBindings;
    m_ActiveStateCount = 0;
    if (root == nullptr)
        return;

    CurveIDSet curves;
    SInt32 next = 0;
    for (AnimationState* state : m_States)
    {
        if (AnimationClip* clip = state->GetClip())
            ForEachCurveRecord(*clip,
                               [&](CurveID& id, void*, int, UInt32)
                               {
                                   id.index = next;
                                   if (curves.insert(id).second)
                                       ++next;
                               });
    }
    BindAnimationCurves(GetBindingTypeTreeCache(), curves, *root, m_BoundCurves, m_AnimatedRoots,
                        m_TransformChannelMask);
    if (notifications != nullptr)
    {
        for (const BoundCurve& bound : m_BoundCurves)
        {
            if (bound.targetObject != nullptr)
                notifications->AddReceiver(kDestroyedComponent, &Animation::OnBoundObjectDestroyed, this,
                                           bound.targetObject);
        }
    }
    for (AnimationState* state : m_States)
    {
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr)
        {
            state->SetCurveArray(nullptr);
            continue;
        }
        CurveTable table{std::vector<void*>(curves.size(), nullptr), std::vector<UInt32>(curves.size(), 0)};
        ForEachCurveRecord(*clip,
                           [&](const CurveID& id, void* curve, int keyCount, UInt32 record)
                           {
                               if (keyCount >= 2)
                                   BindStateCurve(curves, id, curve, record, m_BoundCurves, *state, table);
                           });
        state->SetCurveArray(clip->GetCurveTables().Share(std::move(table)));
    }
}

bool Animation::UpdateActiveStateMasks()
{
    int count = 0;
    bool changed = false;
    size_t examined = 0;
    for (; examined < m_States.size() && count < kMaxActiveStates; ++examined)
    {
        AnimationState* state = m_States[examined];
        if (!state->IsContributing() || state->GetBlendMode() != kBlendModeBlend)
            continue;
        changed |= m_ActiveStates[count] != state;
        m_ActiveStates[count++] = state;
    }
    if (count == kMaxActiveStates && examined < m_States.size())
    {
        // The masks no longer match the table: the next pass rewrites them.
        m_ActiveStateCount = -1;
        return false;
    }
    if (count == m_ActiveStateCount && !changed)
        return true;
    m_ActiveStateCount = count;
    m_BlendRuns.clear();
    m_BlendTargets.resize(m_BoundCurves.size());
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        m_BlendTargets[k] = m_BoundCurves[k].address;
        UInt32 mask = 0;
        for (int j = 0; j < count; ++j)
        {
            if (m_ActiveStates[j]->GetCurve(k) != nullptr)
                mask |= 1u << j;
        }
        BoundCurve& bound = m_BoundCurves[k];
        bound.stateMask = mask;
        const BlendWay way = BlendWayOf(bound);
        if (way == BlendWay::kSkip)
            continue;
        const auto index = static_cast<UInt32>(k);
        if (m_BlendRuns.empty() || m_BlendRuns.back().end != index || m_BlendRuns.back().stateMask != mask ||
            m_BlendRuns.back().way != way || index - m_BlendRuns.back().begin == kBlendChunk)
            m_BlendRuns.push_back({index, index, mask, way});
        ++m_BlendRuns.back().end;
    }
    return true;
}

void Animation::BlendMaskedStates()
{
    const int count = m_ActiveStateCount;
    float weights[kMaxActiveStates];
    float groupSums[kMaxActiveStates];
    int groups[kMaxActiveStates];
    UInt32 weightsMask = 0;
    bool computed = false;
    // A mask bit is set only where the state's array holds a curve.
    StateSamples states[kMaxActiveStates];
    for (int j = 0; j < count; ++j)
    {
        AnimationState& state = *m_ActiveStates[j];
        AnimationClip* clip = state.GetClip();
        const float time = state.GetSamplingTime();
        states[j] = {state.GetCurveArray(), state.GetRecordArray(), time,
                     clip != nullptr ? RowsAt(clip->GetRotationSegments(), time) : kNoRows,
                     clip != nullptr ? RowsAt(clip->GetPositionSegments(), time) : kNoRows};
    }
    BoundValueWriter writer;
    const size_t boundCount = m_BoundCurves.size();
    // A write hook may destroy a bound object, which clears the bindings,
    // or change the states: the pass then ends.
    const auto unchanged = [&] { return m_BoundCurves.size() == boundCount && m_ActiveStateCount == count; };
    for (size_t r = 0; r < m_BlendRuns.size() && unchanged(); ++r)
    {
        const BlendRun run = m_BlendRuns[r];
        const UInt32 mask = run.stateMask;
        if (!computed || mask != weightsMask)
        {
            ComputeLayerWeights(
                m_ActiveStates, count, [mask](int j) { return (mask & (1u << j)) != 0; }, weights, groupSums,
                groups);
            weightsMask = mask;
            computed = true;
        }
        const BoundCurve* bound = m_BoundCurves.data() + run.begin;
        void* const* targets = m_BlendTargets.data() + run.begin;
        RunState runStates[kMaxActiveStates];
        const int runStateCount = GatherRunStates(states, weights, mask, run.begin, run.way, runStates);
        const size_t targetCount = run.end - run.begin;
        switch (run.way)
        {
        case BlendWay::kRotation:
        {
            RunSamples<Quaternionf> samples;
            samples.Sample<AnimationCurveQuat>(runStates, runStateCount, targetCount);
            size_t i = 0;
            for (; i + 4 <= targetCount; i += 4)
                BlendFourRotations(samples, i, targets);
            for (; i < targetCount; ++i)
                WriteBlended(targets[i], samples.Blend(i));
            break;
        }
        case BlendWay::kPosition:
            if (runStateCount == 2)
                BlendPositions<2>(runStates, runStateCount, targetCount, targets);
            else
                BlendPositions<0>(runStates, runStateCount, targetCount, targets);
            break;
        case BlendWay::kScale:
            for (size_t i = 0; i < targetCount; ++i)
                WriteBlended(bound[i], kBindScale,
                             ToVector3(BlendedVectorSample(runStates, runStateCount, i, VectorSample)));
            break;
        default:
        {
            // All sampled before the first write, which may run hooks.
            RunSamples<float> samples;
            samples.Sample<AnimationCurve>(runStates, runStateCount, targetCount);
            for (size_t i = 0; i < targetCount && unchanged(); ++i)
                writer.WriteFloat(bound[i], samples.Blend(i));
            break;
        }
        }
    }
}

void Animation::BlendAllStates()
{
    const int count = static_cast<int>(m_States.size());
    std::vector<float> scratch(2 * static_cast<size_t>(count) + 1);
    std::vector<int> groups(static_cast<size_t>(count));
    float* weights = scratch.data();
    BoundValueWriter writer;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const BoundCurve& bound = m_BoundCurves[k];
        if (static_cast<SInt32>(bound.kindWord) <= 0)
            continue;
        const auto takesPart = [&](int i)
        {
            const AnimationState* state = m_States[i];
            return state->IsContributing() && state->GetCurve(k) != nullptr &&
                   state->GetBlendMode() == kBlendModeBlend;
        };
        ComputeLayerWeights(m_States.data(), count, takesPart, weights, weights + count, groups.data());
        bool contributed = false;
        for (int i = 0; i < count && !contributed; ++i)
            contributed = takesPart(i) && weights[i] > kMinWeight;
        if (!contributed)
            continue;
        TargetBlend blend(bound);
        for (int i = 0; i < count; ++i)
        {
            if (takesPart(i) && weights[i] > kMinWeight)
                blend.Add(m_States[i]->GetCurve(k), m_States[i]->GetSamplingTime(), weights[i]);
        }
        blend.Write(writer);
    }
}

void Animation::ApplyAdditiveStates()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_States)
    {
        if (state->GetBlendMode() == kBlendModeAdditive && state->IsContributing())
            additive.push_back(state);
    }
    if (additive.empty())
        return;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const BoundCurve& bound = m_BoundCurves[k];
        const int kind = GetBindKind(bound.kindWord);
        if (!IsTransformKind(kind) || static_cast<SInt32>(bound.kindWord) <= 0)
            continue;
        bool applied = false;
        Quaternionf rotation =
            kind == kBindRotation ? *static_cast<Quaternionf*>(bound.address) : Quaternionf::identity;
        Vector3f vector = kind != kBindRotation ? *static_cast<Vector3f*>(bound.address) : Vector3f(0, 0, 0);
        for (AnimationState* state : additive)
        {
            void* curve = state->GetCurve(k);
            if (curve == nullptr)
                continue;
            applied = true;
            const float weight = std::clamp(state->GetWeight(), 0.0f, 1.0f);
            const float time = state->GetSamplingTime();
            if (kind == kBindRotation)
            {
                auto& quaternionCurve = *static_cast<AnimationCurveQuat*>(curve);
                rotation = AdditiveRotation(rotation, quaternionCurve, quaternionCurve.EvaluateClamped(time),
                                            weight);
            }
            else
            {
                auto& vectorCurve = *static_cast<AnimationCurveVec3*>(curve);
                vector += (vectorCurve.EvaluateClamped(time) - vectorCurve.GetKey(0).value) * weight;
            }
        }
        if (!applied)
            continue;
        if (kind == kBindRotation)
            *static_cast<Quaternionf*>(bound.address) = NormalizedOrIdentity(rotation);
        else
            *static_cast<Vector3f*>(bound.address) = vector;
        if (kind == kBindScale)
            static_cast<Transform*>(bound.targetObject)->RecalculateScaleKind();
    }
}
