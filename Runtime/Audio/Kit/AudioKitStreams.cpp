/*
 * Creates and plays sounds and keeps streamed ones supplied with samples. A sound is either
 * decoded whole when created or keeps its decoder and is fed by PumpStreams. A pump plans jobs
 * under the mixer lock, decodes them without it, and takes it again to append each result to its
 * channel. The job carries a copy of the channel's state across the gap, and its generation shows
 * whether the channel has moved since. m_PumpMutex admits one pump at a time, and m_Pumping holds
 * back a sound's release while a job uses its decoder.
 */
#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitDecoders.h"
#include "Runtime/Audio/Kit/AudioKitInternal.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

void AudioKitSystem::StreamLoop()
{
    std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
    for (;;)
    {
        // The condition is tested before sleeping too, so a request made during a pump is not
        // lost.
        m_StreamWake.wait(lock, [this] { return m_StopMixer || m_StreamsDue; });
        if (m_StopMixer)
            return;
        // Cleared before the pump, not after it: a request that arrives meanwhile sets it again
        // and brings another pump.
        m_StreamsDue = false;
        lock.unlock();
        PumpStreams();
        lock.lock();
    }
}

long AudioKitSystem::Decode(AudioDecoder& decoder, std::int16_t* out, long frames)
{
    // A decoder call may take long, and under the mixer lock it would hold up the mixer; the count
    // shows how often that happened.
    if (m_Mutex.HeldByThisThread())
        ++m_DecoderCallsUnderLock;
    const long got = decoder.Read(out, frames);
    if (got > 0)
        m_DecodedFrames += std::uint64_t(got);
    return got;
}

bool AudioKitSystem::Seek(AudioDecoder& decoder, std::uint64_t frame)
{
    if (m_Mutex.HeldByThisThread())
        ++m_DecoderCallsUnderLock;
    return decoder.Seek(frame);
}

// Reads block after block until the decoder gives nothing more, then drops the decoder and sets
// the length to the frames really read, whatever the decoder had claimed. A sound whose claimed or
// actual length reaches past the bound keeps its decoder and becomes a stream.
int AudioKitSystem::DecodeWhole(AudioKitSound& sound)
{
    AudioDecoder& decoder = *sound.m_Decoder;
    const std::size_t channels = std::size_t(sound.m_Channels);
    // The bound in frames: a stereo frame takes 2 x 2 = 4 bytes.
    const std::uint64_t most = kMostDecodedBytes / (channels * sizeof(std::int16_t));
    const auto stream = [&]
    {
        sound.m_Samples = {};
        sound.m_Stream = true;
        return kAudioKitOK;
    };
    // Nothing has been read yet, so the decoder still stands at its start and needs no seek.
    if (decoder.frames > most)
        return stream();
    std::vector<std::int16_t>& samples = sound.m_Samples;
    samples.reserve(std::size_t(decoder.frames) * channels);
    long got = 0;
    do
    {
        const std::size_t at = samples.size();
        // A length the decoder did not know, or told short: past the bound
        // the sound streams from its start.
        if (at / channels >= most)
            return Seek(decoder, 0) ? stream() : kAudioKitErrFileBad;
        // Grown by a full block for the decoder to write into, then cut to what it gave; a
        // negative result keeps none of the block.
        samples.resize(at + std::size_t(kDecodeBlockFrames) * channels);
        got = Decode(decoder, samples.data() + at, kDecodeBlockFrames);
        samples.resize(at + std::size_t(std::max(got, 0L)) * channels);
    } while (got > 0);
    // Data cut short or damaged plays what came before the damage.
    if (samples.empty() && got == AudioDecoder::kFailed)
        return kAudioKitErrFileBad;
    // Spare room of up to a quarter is left alone, as shrinking may copy everything: 1000 samples
    // may keep a capacity of 1250.
    if (samples.capacity() > samples.size() + samples.size() / 4)
        samples.shrink_to_fit();
    sound.m_Frames = samples.size() / channels;
    sound.m_Decoder.reset();
    return kAudioKitOK;
}

int AudioKitSystem::CreateSound(const void* name, unsigned mode, const AudioKitSoundInfo& info,
                                AudioKitSound** sound)
{
    *sound = nullptr;
    {
        // Tested here so that no file is opened in vain, and again before publishing, since the
        // lock is free in between.
        Lock lock(m_Mutex);
        if (!m_Initialized)
            return kAudioKitErrUninitialized;
    }
    // Opened and decoded without the mixer lock, which only publishes it:
    // a long sound would keep every playing one waiting.
    auto* made = new AudioKitSound(*this, mode, info.userData);
    // Until it is in m_Sounds the sound belongs to this call alone, so each failure from here on
    // has to delete it.
    const auto refuse = [made](int result)
    {
        delete made;
        return result;
    };
    if (const int result = OpenAudioDecoder(name, mode, info, made, &made->m_Decoder); result != kAudioKitOK)
        return refuse(result);
    const AudioDecoder& decoder = *made->m_Decoder;
    made->m_Channels = decoder.channels;
    made->m_Frequency = decoder.frequency;
    made->m_Bits = decoder.bitsPerSample;
    made->m_Frames = decoder.frames;
    if (!made->m_Stream)
    {
        if (const int result = DecodeWhole(*made); result != kAudioKitOK)
            return refuse(result);
    }
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return refuse(kAudioKitErrUninitialized);
    // At least one byte a sample, so that a depth below 8 bits does not make the divisor zero. A
    // 24-bit stereo frame counts 2 x 3 = 6 bytes.
    const unsigned frameBytes = unsigned(made->m_Channels) * unsigned(std::max(made->m_Bits / 8, 1));
    // A PCM reader's owner counts what was read as played (a movie stops
    // its sound once it has handed all of it over): such a stream reads
    // ahead only its decode buffer.
    const bool reader = (mode & kAudioKitModeOpenUser) != 0 && info.decodeBufferSize != 0;
    made->m_ReadAheadFrames = (reader ? info.decodeBufferSize : m_StreamBufferBytes) / frameBytes;
    m_Sounds.insert(made);
    *sound = made;
    return kAudioKitOK;
}

int AudioKitSystem::PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel** channel)
{
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    // The pointer is looked up before it is dereferenced, so a sound already released is refused
    // without being touched.
    if (sound == nullptr || m_Sounds.count(sound) == 0)
        return kAudioKitErrInvalidHandle;
    if (sound->m_Channels > kMaxSoundChannels)
        return kAudioKitErrFormat;
    AudioKitChannel* chosen = nullptr;
    // The caller's previous channel is preferred if it has ended. Its pointer is only compared
    // with those owned here, so a stale one does no harm.
    for (const std::unique_ptr<AudioKitChannel>& owned : m_Channels)
    {
        if (owned.get() == *channel && owned->Ended())
            chosen = owned.get();
    }
    // Otherwise the first ended channel is taken, and a new one is made only when none has ended
    // and m_MaxChannels allows it.
    for (auto it = m_Channels.begin(); chosen == nullptr && it != m_Channels.end(); ++it)
    {
        if ((*it)->Ended())
            chosen = it->get();
    }
    if (chosen == nullptr)
    {
        if (int(m_Channels.size()) >= m_MaxChannels)
            return kAudioKitErrNoFreeChannel;
        m_Channels.push_back(std::unique_ptr<AudioKitChannel>(new AudioKitChannel(*this)));
        chosen = m_Channels.back().get();
    }
    chosen->Start(*sound, paused);
    *channel = chosen;
    return kAudioKitOK;
}

// Release calls this under the mixer lock before it deletes the sound, whose samples its channels
// may still be using.
void AudioKitSystem::EndChannelsOf(AudioKitSound* sound)
{
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
    {
        if (channel->m_Sound != sound)
            continue;
        channel->RenderTail();
        channel->End();
    }
}

// Copies what decoding needs out of the channel, so that DecodeStreamJob can run without the lock.
// False means there is nothing to do: the decoder has failed, the data has ended without a loop to
// resume, or enough is buffered and no seek or skip is pending.
bool AudioKitSystem::PlanStreamJob(AudioKitChannel& channel, bool readAhead, StreamJob& job) const
{
    AudioKitSound& sound = *channel.m_Sound;
    const AudioKitChannel::StreamState& stream = channel.m_Stream;
    const std::size_t channels = std::size_t(sound.m_Channels);
    // The position after the last buffered frame. Positions count on through loops and do not
    // return to 0 at a wrap.
    const std::uint64_t end = stream.first + stream.samples.size() / channels;
    job.channel = &channel;
    job.sound = &sound;
    job.generation = stream.generation;
    job.seeks = stream.seek != stream.kNoSeek;
    job.seek = stream.seek;
    job.skip = stream.skip;
    job.loops = channel.m_Loop;
    // The data had ended, and the channel loops since.
    job.resumes =
        stream.end != stream.kNoEnd && channel.m_Loop && !sound.m_DecoderFailed && end == stream.end;
    if (sound.m_DecoderFailed || (stream.end != stream.kNoEnd && !job.resumes))
        return false;
    // What the next blocks take, at least, and the read-ahead beyond it.
    bool backwards = false;
    const std::uint64_t step = channel.Step(backwards);
    // The cursor can lie before frame 0, and a negative frame would become a huge unsigned one.
    const std::uint64_t at = std::uint64_t(std::max<std::int64_t>(channel.m_Cursor.frame, 0));
    // The step is 32.32 fixed point, so the shift leaves whole source frames: at a step of 2, 1000
    // output frames take 2000. The taps of the widest kernel come on top.
    const std::uint64_t needed = at + ((std::uint64_t(kBlockFrames) * kFirstRoundBlocks * step) >> 32) +
                                 AudioKitResampler::kMostTaps + 2;
    // With a target of 5000 and 4000 frames buffered, 1000 are wanted; a read-ahead round cuts
    // that to one decode block, while the first round takes it all.
    const std::uint64_t target = readAhead ? std::max(needed, at + sound.m_ReadAheadFrames) : needed;
    // A round of the read-ahead takes one decode block of it.
    job.wanted =
        target > end ? std::min<std::uint64_t>(target - end, readAhead ? kDecodeBlockFrames : UINT64_MAX) : 0;
    return job.wanted > 0 || job.seeks || job.skip > 0;
}

// The pass counters describe what was read since the decoder last started or sought, so they are
// reset along with it; WrapStreamJob judges by them whether a pass was empty.
bool AudioKitSystem::RestartDecoder(AudioKitSound& sound)
{
    sound.m_PassFrames = 0;
    sound.m_PassStart = 0;
    return Seek(*sound.m_Decoder, 0);
}

// Puts the decoder where the job's first frame lies. With neither a seek nor a resumed loop it
// goes on from where the last job left it.
void AudioKitSystem::PositionStreamJob(StreamJob& job)
{
    AudioKitSound& sound = *job.sound;
    if (job.seeks)
    {
        sound.m_PassFrames = 0;
        // A pass that starts beyond frame 0 may rightly give nothing, as after a seek to the very
        // end, and must not be taken for empty data.
        sound.m_PassStart = job.seek;
        // A decoder that cannot seek there starts over and drops frames up to it.
        if (!Seek(*sound.m_Decoder, job.seek))
        {
            job.failed = !RestartDecoder(sound);
            job.skip = job.seek;
        }
    }
    else if (job.resumes)
    {
        job.failed = !RestartDecoder(sound);
        // The job's own first frame is where the loop starts over.
        job.wraps.push_back(0);
    }
}

// Handles the end of the data: a looping stream goes back to frame 0 and true asks for more
// blocks, otherwise the job is marked as ended. If the restart fails, true is still returned, and
// the loop in DecodeStreamJob stops on job.failed.
bool AudioKitSystem::WrapStreamJob(StreamJob& job)
{
    AudioKitSound& sound = *job.sound;
    // A whole pass that gave nothing would start over for ever.
    job.empty = job.loops && sound.m_PassFrames == 0 && sound.m_PassStart == 0;
    if (!job.loops || job.empty)
    {
        job.ended = true;
        return false;
    }
    job.failed = !RestartDecoder(sound);
    // Counted in frames from the start of the job; ApplyStreamJob adds the channel's end. A wrap
    // after 300 frames, with 1000 as the end, lands at 1300.
    job.wraps.push_back(job.samples.size() / std::size_t(sound.m_Channels));
    return true;
}

// Decodes one block onto the job's samples and drops from it what is still to be skipped. Returns
// whether the job may go on.
bool AudioKitSystem::DecodeStreamBlock(StreamJob& job, std::uint64_t& decoded)
{
    AudioKitSound& sound = *job.sound;
    const std::size_t channels = std::size_t(sound.m_Channels);
    // No more than is wanted: a stream's first blocks wait for no more.
    const auto frames = long(std::min<std::uint64_t>(kDecodeBlockFrames, job.wanted + job.skip - decoded));
    const std::size_t at = job.samples.size();
    job.samples.resize(at + std::size_t(frames) * channels);
    const long got = Decode(*sound.m_Decoder, job.samples.data() + at, frames);
    job.samples.resize(at + std::size_t(std::max(got, 0L)) * channels);
    // Neither an end nor a failure: the job keeps what it has, and a later one goes on from here.
    if (got == AudioDecoder::kNotReady)
        return false;
    if (got == AudioDecoder::kFailed)
    {
        job.failed = true;
        return false;
    }
    if (got == 0)
        return WrapStreamJob(job);
    // Dropped frames count as well, so a pass spent on skipping is not mistaken for an empty one.
    sound.m_PassFrames += std::uint64_t(got);
    // With 100 wanted and 50 to skip, a read of 80 drops 50 and keeps 30; the skip is then 0, and
    // the next read asks for at most 100 + 0 - 30 = 70.
    const std::uint64_t dropped = std::min<std::uint64_t>(job.skip, std::uint64_t(got));
    job.samples.erase(job.samples.begin() + std::ptrdiff_t(at),
                      job.samples.begin() + std::ptrdiff_t(at + dropped * channels));
    job.skip -= dropped;
    decoded += std::uint64_t(got) - dropped;
    return true;
}

void AudioKitSystem::DecodeStreamJob(StreamJob& job)
{
    // Jobs are reused from pump to pump, so the results of the last use are cleared while the
    // vectors keep their storage.
    job.samples.clear();
    job.wraps.clear();
    job.ended = false;
    job.failed = false;
    job.empty = false;
    PositionStreamJob(job);
    std::uint64_t decoded = 0;
    // kMostPumpBlocks bounds the work of one job, as a long skip could otherwise keep the other
    // streams waiting. What remains of the skip goes back to the channel for the next job.
    for (unsigned blocks = 0; !job.failed && decoded < job.wanted + job.skip && blocks < kMostPumpBlocks;
         ++blocks)
    {
        if (!DecodeStreamBlock(job, decoded))
            break;
    }
}

// Hands a decoded job to its channel, under the mixer lock. Returns true only when this job is the
// first to find the sound's decoder failed, so that a failure is reported once.
bool AudioKitSystem::ApplyStreamJob(StreamJob& job)
{
    AudioKitSound& sound = *job.sound;
    // Cleared before the early return below, because Release waits for it even when the job's
    // frames are dropped.
    sound.m_Pumping = false;
    const bool failedNow = job.failed && !sound.m_DecoderFailed;
    // Data that is empty on every pass counts as failed too, which keeps PlanStreamJob from trying
    // it again, but it is not reported.
    sound.m_DecoderFailed = sound.m_DecoderFailed || job.failed || job.empty;
    AudioKitChannel& channel = *job.channel;
    AudioKitChannel::StreamState& stream = channel.m_Stream;
    // Frames of a play that has since ended, moved or started over are dropped.
    if (channel.m_Sound != &sound || stream.generation != job.generation)
        return failedNow;
    const std::size_t channels = std::size_t(sound.m_Channels);
    const std::uint64_t end = stream.first + stream.samples.size() / channels;
    // The decoder has carried out the seek, or started over with the frames up to it left in the
    // skip.
    stream.seek = stream.kNoSeek;
    stream.skip = job.skip;
    if (job.resumes)
        stream.end = stream.kNoEnd;
    // `end` was taken before the samples are appended, so it is the position of the job's first
    // frame.
    for (const std::uint64_t wrap : job.wraps)
        stream.wraps.push_back(end + wrap);
    stream.samples.insert(stream.samples.end(), job.samples.begin(), job.samples.end());
    if (job.ended || job.failed)
        stream.end = end + job.samples.size() / channels;
    return failedNow;
}

void AudioKitSystem::PumpStreams()
{
    // The decoders and m_StreamJobs are used below without the mixer lock, so two pumps must not
    // overlap.
    std::lock_guard<std::mutex> pumping(m_PumpMutex);
    int failures = 0;
    // Rounds over every stream: the first gives each what its next blocks
    // need, each later one a decode block more of its read-ahead, so that no
    // stream waits while others fill all of theirs. They end when a round of
    // the read-ahead decodes nothing.
    for (int round = 0;; ++round)
    {
        const bool readAhead = round > 0;
        std::size_t jobs = 0;
        {
            Lock lock(m_Mutex);
            if (!m_Initialized)
                break;
            for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
            {
                if (channel->Ended() || !channel->m_Sound->m_Stream)
                    continue;
                if (m_StreamJobs.size() <= jobs)
                    m_StreamJobs.emplace_back();
                // A slot whose plan is refused is not counted, and the next channel overwrites it.
                if (!PlanStreamJob(*channel, readAhead, m_StreamJobs[jobs]))
                    continue;
                // Set under the same lock as the plan, so Release cannot delete the sound between
                // planning and decoding.
                channel->m_Sound->m_Pumping = true;
                ++jobs;
            }
        }
        std::size_t decoded = 0;
        for (std::size_t i = 0; i < jobs; ++i)
        {
            DecodeStreamJob(m_StreamJobs[i]);
            decoded += m_StreamJobs[i].samples.size();
            {
                Lock lock(m_Mutex);
                failures += int(ApplyStreamJob(m_StreamJobs[i]));
            }
            // Told after each job, so a waiting Release can go on once its own sound is done and
            // need not wait for the whole round.
            m_PumpDone.notify_all();
        }
        // A first round that decodes nothing does not end the pump, since the streams may still
        // lack read-ahead.
        if (readAhead && decoded == 0)
            break;
    }
    // Logged after the last round, when the mixer lock is no longer held.
    for (; failures > 0; --failures)
        ErrorString("A streamed sound could not be decoded on; it ends where its data did.");
}

// Only a sound opened from memory, with neither the stream nor the user-callback flag, starts out
// as one to decode whole; DecodeWhole may still turn it into a stream.
AudioKitSound::AudioKitSound(AudioKitSystem& system, unsigned mode, void* userData)
    : m_System(system), m_UserData(userData), m_3D((mode & kAudioKitMode3D) != 0),
      m_Stream((mode & (kAudioKitModeStream | kAudioKitModeOpenUser)) != 0 ||
               !(mode & kAudioKitModeOpenMemory))
{
}

AudioKitSound::~AudioKitSound() = default;

// Multiplies before dividing, to keep fractions of a second: 22050 frames at 44100 Hz give 500.
// Without a frequency the length is 0.
int AudioKitSound::GetLengthMilliseconds(unsigned* length)
{
    *length = m_Frequency > 0 ? ClampToUInt32(m_Frames * 1000 / std::uint64_t(m_Frequency)) : 0;
    return kAudioKitOK;
}

int AudioKitSound::GetLengthPCM(unsigned* length)
{
    *length = ClampToUInt32(m_Frames);
    return kAudioKitOK;
}

int AudioKitSound::GetFormat(int* channels, int* bitsPerSample)
{
    *channels = m_Channels;
    *bitsPerSample = m_Bits;
    return kAudioKitOK;
}

int AudioKitSound::GetDefaultFrequency(float* frequency)
{
    *frequency = float(m_Frequency);
    return kAudioKitOK;
}

// Waits for a running job on this sound, ends its channels and takes it out of m_Sounds, so that
// PlaySound refuses the pointer from then on. The sound deletes itself, and the caller must not
// use it again.
int AudioKitSound::Release()
{
    AudioKitSystem& system = m_System;
    {
        Lock lock(system.m_Mutex);
        // The callbacks a pump decodes through may read what the owner frees next.
        system.m_Mutex.Wait(system.m_PumpDone, [this] { return !m_Pumping; });
        system.EndChannelsOf(this);
        system.m_Sounds.erase(this);
    }
    // Outside the lock's scope, so that closing a decoder does not hold up the mixer.
    delete this;
    return kAudioKitOK;
}
