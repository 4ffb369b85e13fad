// The ALSA back end of the console speaker: one player thread fed through a queue.
#include "door/platform/speaker_alsa.h"

#include <alsa/asoundlib.h>

#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>

#include "door/core/square_wave.h"

namespace door {
namespace {

constexpr unsigned kWantedRate = 44100;
constexpr unsigned kLatencyMicroseconds = 100'000;  // short, so Stop is never held long
constexpr int16_t kAmplitude = 6000;                // about -15 dB: a speaker, not a siren
constexpr size_t kChunkFrames = 1024;

// ALSA reports a missing card on standard error, over the sysop's console: keep quiet.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaSpeaker final : public SpeakerOutput {
 public:
  AlsaSpeaker() : player_([this] { PlayerLoop(); }) {}
  ~AlsaSpeaker() override { Stop(); }

  void Submit(const std::vector<ToneEvent>& events) override {
    if (events.empty()) return;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      queue_.insert(queue_.end(), events.begin(), events.end());
    }
    wake_.notify_one();
  }

  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    wake_.notify_one();
    if (player_.joinable()) player_.join();
  }

 private:
  enum class Device { NotTried, Open, Failed };

  void PlayerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      ToneEvent event = queue_.front();
      queue_.pop_front();
      lock.unlock();
      Play(event);
      lock.lock();
      if (queue_.empty() && device_ == Device::Open && !stopping_) {
        lock.unlock();
        Finish();
        lock.lock();
      }
    }
    lock.unlock();
    Close();
  }

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void Play(const ToneEvent& event) {
    if (device_ == Device::NotTried && AudibleAt(event.frequencyHz, kWantedRate)) OpenDevice();
    switch (device_) {
      case Device::Open:
        Render(event);
        break;
      case Device::NotTried:  // silence before the first sound: keep its time
        WaitSilently(event.seconds);
        break;
      case Device::Failed:  // no device for this run: nothing to keep in step with
        break;
    }
  }

  void WaitSilently(double seconds) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
  }

  void OpenDevice() {
    device_ = Device::Failed;
    snd_lib_error_set_handler(&QuietAlsaError);
    // Opened without blocking, so a busy or missing device cannot hang the door; the
    // writes afterwards block.
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return;
    }
    if (snd_pcm_nonblock(pcm_, 0) < 0 ||
        snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kWantedRate,
                           1, kLatencyMicroseconds) < 0) {
      Close();
      return;
    }
    rate_ = kWantedRate;
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) == 0) {
      unsigned rate = 0;
      int direction = 0;
      if (snd_pcm_hw_params_current(pcm_, params) == 0 &&
          snd_pcm_hw_params_get_rate(params, &rate, &direction) == 0 && rate > 0)
        rate_ = rate;
      snd_pcm_hw_params_free(params);
    }
    device_ = Device::Open;
  }

  void Render(const ToneEvent& event) {
    // A new pitch starts on a cycle's edge; a held one (legato repeats) runs on.
    if (event.frequencyHz != lastFrequencyHz_) phase_ = 0;
    lastFrequencyHz_ = event.frequencyHz;
    uint64_t left = SamplesFor(event.seconds, rate_, carrySeconds_);
    int16_t samples[kChunkFrames];
    while (left > 0 && !Stopping()) {
      size_t count = left < kChunkFrames ? static_cast<size_t>(left) : kChunkFrames;
      RenderSquareWave(event.frequencyHz, rate_, kAmplitude, phase_, std::span(samples, count));
      if (!Write(samples, count)) {
        Close();
        device_ = Device::Failed;
        return;
      }
      left -= count;
    }
  }

  // Writes every frame; recovers from an underrun once per piece. False on a hard error.
  bool Write(const int16_t* samples, size_t count) {
    if (needsPrepare_) {
      if (snd_pcm_prepare(pcm_) < 0) return false;
      needsPrepare_ = false;
    }
    while (count > 0) {
      snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples, count);
      if (written < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return false;
        continue;
      }
      samples += written;
      count -= static_cast<size_t>(written);
    }
    return true;
  }

  // The queue ran dry: let what was written play out, so the next tune starts clean.
  void Finish() {
    snd_pcm_drain(pcm_);
    needsPrepare_ = true;
    phase_ = 0;
    carrySeconds_ = 0;
  }

  void Close() {
    if (pcm_ != nullptr) {
      snd_pcm_drop(pcm_);
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ToneEvent> queue_;  // guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_

  // The player thread's own.
  Device device_ = Device::NotTried;
  snd_pcm_t* pcm_ = nullptr;
  unsigned rate_ = kWantedRate;
  double phase_ = 0;
  double lastFrequencyHz_ = 0;
  double carrySeconds_ = 0;
  bool needsPrepare_ = false;

  std::thread player_;  // last: starts once everything above is set up
};

}  // namespace

std::unique_ptr<SpeakerOutput> MakeAlsaSpeaker() {
  return std::make_unique<AlsaSpeaker>();
}

}  // namespace door
