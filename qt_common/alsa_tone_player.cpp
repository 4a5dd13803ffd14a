// Plays a tone's samples on an ALSA playback device and waits until they have been heard.
#include "qt_common/alsa_tone_player.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "qt_common/tone_samples.h"

namespace korvalin {
namespace {

constexpr uint32_t kSampleRate = 48000;  // Hz; what most cards run at natively
constexpr uint32_t kLatencyUs = 100000;  // ALSA buffer: ample for a tone written at once
constexpr int kAllowResampling = 1;      // let ALSA convert where the card lacks the rate

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

// ALSA writes its own complaints to stderr (e.g. "cannot find card '0'" on a machine without
// sound); this tool says once, in its own words, that tones are silent.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
}

}  // namespace

AlsaTonePlayer::AlsaTonePlayer(IClock& clock, std::string device)
    : clock_(clock), device_(std::move(device)) {
    SilenceAlsaOnce();
}

void AlsaTonePlayer::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    const uint32_t start = clock_.TickMs();
    std::string reason;
    if (Play(frequencyHz, durationMs, reason)) {
        return;
    }
    NoteOnce(reason);
    // Keep the tone's length even when it cannot be heard (the caller's timing relies on it).
    const uint32_t spent = clock_.TickMs() - start;
    if (spent < durationMs) {
        clock_.SleepMs(durationMs - spent);
    }
}

bool AlsaTonePlayer::Play(uint32_t frequencyHz, uint32_t durationMs, std::string& reason) {
    snd_pcm_t* opened = nullptr;
    if (const int error = snd_pcm_open(&opened, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
        error < 0) {
        reason = "cannot open sound device \"" + device_ + "\": " + snd_strerror(error);
        return false;
    }
    PcmPtr pcm(opened);
    if (const int error =
            snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               kSampleRate, kAllowResampling, kLatencyUs);
        error < 0) {
        reason = "cannot set up sound device \"" + device_ + "\": " + snd_strerror(error);
        return false;
    }
    const std::vector<int16_t> samples = ToneSamples(frequencyHz, durationMs, kSampleRate);
    size_t done = 0;
    while (done < samples.size()) {
        const snd_pcm_sframes_t n =
            snd_pcm_writei(pcm.get(), samples.data() + done,
                           static_cast<snd_pcm_uframes_t>(samples.size() - done));
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // An underrun or a suspend is recovered once; anything else ends the tone.
        if (snd_pcm_recover(pcm.get(), static_cast<int>(n), 1) < 0) {
            reason = std::string("sound output failed: ") + snd_strerror(static_cast<int>(n));
            return false;
        }
    }
    snd_pcm_drain(pcm.get());  // returns when the last sample has been played
    return true;
}

void AlsaTonePlayer::NoteOnce(const std::string& reason) {
    if (!noted_.exchange(true)) {
        std::fprintf(stderr, "korvalin: tones are silent: %s\n", reason.c_str());
    }
}

}  // namespace korvalin
