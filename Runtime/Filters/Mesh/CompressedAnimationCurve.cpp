/*
 * Packs the keys of a rotation curve into separate vectors of times, values and slopes, and
 * rebuilds the keys from them. Times are stored as differences between neighbouring keys, and the
 * out slopes are stored only when some key's differs from its in slope. The number of slope floats
 * alone tells the decoder which layout it has, so both directions must agree on it. Decoding
 * checks the item counts against each other before it reads anything.
 */
#include "Runtime/Filters/Mesh/CompressedAnimationCurve.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
const int kSlopeBits = 6;

void PutSlope(const Quaternionf& q, std::vector<float>& out)
{
    out.insert(out.end(), {q.x, q.y, q.z, q.w});
}

Quaternionf SlopeAt(const std::vector<float>& floats, size_t first)
{
    return Quaternionf(floats[first], floats[first + 1], floats[first + 2], floats[first + 3]);
}

const char* FindInconsistency(const CompressedAnimationCurve& c)
{
    if (!c.m_Times.IsValid() || !c.m_Values.IsValid() || !c.m_Slopes.IsValid())
        return "a packed vector holds fewer bytes than its items need";
    // Widened to 64 bits so that the products below cannot wrap: in 32 bits, 8 * 536870912 would
    // be 0 and match an empty slope vector.
    const UInt64 keys = c.m_Times.m_NumItems;
    if (c.m_Values.m_NumItems != keys)
        return "the values do not match the key times";
    // Four floats for each key when the in slopes serve for both sides, eight when the out slopes
    // follow them.
    if (c.m_Slopes.m_NumItems != 4 * keys && c.m_Slopes.m_NumItems != 8 * keys)
        return "the slopes do not match the key times";
    return nullptr;
}
} // namespace

void QuaternionCurve::Curve::SetPreInfinity(SInt32 mode)
{
    m_PreInfinity = mode;
    m_CachedTime = std::numeric_limits<float>::infinity();
}

void QuaternionCurve::Curve::SetPostInfinity(SInt32 mode)
{
    m_PostInfinity = mode;
    m_CachedTime = std::numeric_limits<float>::infinity();
}

void CompressedAnimationCurve::PackTimes(const std::vector<QuaternionCurve::Keyframe>& keys)
{
    // The first key's time, if negative, becomes the zero point, since the stored steps are
    // unsigned.
    const float base = keys.empty() ? 0.0f : std::min(0.0f, keys.front().time);
    std::vector<UInt32> deltas;
    deltas.reserve(keys.size());
    UInt32 previous = 0;
    for (const QuaternionCurve::Keyframe& key : keys)
    {
        // Hundredths of a second; clamped so that the conversion stays defined.
        const float hundredths = std::clamp((key.time - base) * 100.0f, 0.0f, 4294967040.0f);
        // Fractions of a step are cut off, not rounded. Times 0.5, 1.25 and 2.0 become 50, 125 and
        // 200, stored as the differences 50, 75 and 75.
        const UInt32 q = static_cast<UInt32>(hundredths);
        deltas.push_back(q - previous);
        previous = q;
    }
    m_Times.PackInts(deltas.data(), deltas.size());
}

void CompressedAnimationCurve::UnpackTimes(std::vector<QuaternionCurve::Keyframe>& keys) const
{
    std::vector<UInt32> deltas(m_Times.m_NumItems);
    m_Times.UnpackInts(deltas.data());
    keys.resize(deltas.size());
    UInt32 sum = 0;
    for (size_t k = 0; k < deltas.size(); ++k)
    {
        // The running sum undoes the differences: 50, 75, 75 gives 50, 125, 200 again, so each
        // time depends on all the differences before it.
        sum += deltas[k];
        keys[k].time = static_cast<float>(sum * 0.01);
    }
}

void CompressedAnimationCurve::CompressQuaternionCurve(const QuaternionCurve& curve)
{
    const std::vector<QuaternionCurve::Keyframe>& keys = curve.curve.m_Keys;
    PackTimes(keys);

    std::vector<Quaternionf> values;
    values.reserve(keys.size());
    for (const QuaternionCurve::Keyframe& key : keys)
        values.push_back(key.value);
    m_Values.PackQuaternions(values.data(), values.size());

    // Exact comparison; a curve without keys counts as the same and stores no slopes.
    const bool sameSlopes =
        std::all_of(keys.begin(), keys.end(),
                    [](const QuaternionCurve::Keyframe& key) { return key.inSlope == key.outSlope; });
    std::vector<float> slopes;
    for (const QuaternionCurve::Keyframe& key : keys)
        PutSlope(key.inSlope, slopes);
    if (!sameSlopes)
    {
        // A second pass, because all in slopes come before all out slopes rather than alternating
        // by key.
        for (const QuaternionCurve::Keyframe& key : keys)
            PutSlope(key.outSlope, slopes);
    }
    m_Slopes.PackFloats(slopes.data(), slopes.size(), kSlopeBits, false);

    m_PreInfinity = curve.curve.GetPreInfinity();
    m_PostInfinity = curve.curve.GetPostInfinity();
    m_Path = curve.path;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(QuaternionCurve& curve) const
{
    std::vector<QuaternionCurve::Keyframe>& keys = curve.curve.m_Keys;
    if (const char* fault = FindInconsistency(*this))
    {
        ErrorString(FormatString("Compressed rotation curve '%s' is corrupt: %s. It is left without keys.",
                                 m_Path.c_str(), fault));
        // Only the keys are emptied; the curve's path and infinity modes stay as they were.
        keys.clear();
        return false;
    }
    // Must come first, as it gives keys the size that the loop below relies on; the check above
    // made the value count equal to it.
    UnpackTimes(keys);
    const size_t n = m_Values.m_NumItems;
    std::vector<Quaternionf> values(n);
    m_Values.UnpackQuaternions(values.data());
    std::vector<float> slopes(m_Slopes.m_NumItems);
    m_Slopes.UnpackFloats(slopes.data());
    const bool separateOutSlopes = slopes.size() == 8 * n;
    for (size_t k = 0; k < n; ++k)
    {
        keys[k].value = values[k];
        keys[k].inSlope = SlopeAt(slopes, 4 * k);
        // With 3 keys and 24 floats, the out slope of key 1 starts at 4 * (3 + 1) = 16.
        keys[k].outSlope = separateOutSlopes ? SlopeAt(slopes, 4 * (n + k)) : keys[k].inSlope;
    }
    // Going through the setters also resets the cached time, which would otherwise still refer to
    // the replaced keys.
    curve.curve.SetPreInfinity(m_PreInfinity);
    curve.curve.SetPostInfinity(m_PostInfinity);
    curve.path = m_Path;
    return true;
}
