// The ALSA back end of the console speaker: one player thread fed through a queue. Nothing
// of it runs until a tune must be heard: the thread starts at the first audible tone, and
// libasound is loaded (dlopen) and the device opened on that thread when it plays it. A
// call without local music never starts a thread or loads the library.
#include "door/platform/speaker_alsa.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "door/core/square_wave.h"

namespace door {
namespace {

constexpr unsigned kWantedRate = 44100;
constexpr unsigned kLatencyMicroseconds = 100'000;  // short, so Stop is never held long
constexpr int16_t kAmplitude = 6000;                // about -15 dB: a speaker, not a siren
constexpr size_t kChunkFrames = 1024;

// ALSA reports a missing card on standard error, over the sysop's console: keep quiet.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The libasound functions the speaker uses, looked up once the library is loaded. A
// missing library or function leaves the speaker silent, as a missing device does.
struct AlsaLibrary {
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_nonblock) nonblock = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_hw_params_malloc) hwParamsMalloc = nullptr;
  decltype(&snd_pcm_hw_params_current) hwParamsCurrent = nullptr;
  decltype(&snd_pcm_hw_params_get_rate) hwParamsGetRate = nullptr;
  decltype(&snd_pcm_hw_params_free) hwParamsFree = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_close) close = nullptr;

  // Loads libasound and every function; false when any is missing. The library stays
  // loaded for the rest of the process (it may have set up state that unloading would
  // pull out from under it).
  bool Load() {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    bool complete = true;
    const auto find = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      complete = complete && function != nullptr;
    };
    find(setErrorHandler, "snd_lib_error_set_handler");
    find(open, "snd_pcm_open");
    find(nonblock, "snd_pcm_nonblock");
    find(setParams, "snd_pcm_set_params");
    find(hwParamsMalloc, "snd_pcm_hw_params_malloc");
    find(hwParamsCurrent, "snd_pcm_hw_params_current");
    find(hwParamsGetRate, "snd_pcm_hw_params_get_rate");
    find(hwParamsFree, "snd_pcm_hw_params_free");
    find(prepare, "snd_pcm_prepare");
    find(writei, "snd_pcm_writei");
    find(recover, "snd_pcm_recover");
    find(drain, "snd_pcm_drain");
    find(drop, "snd_pcm_drop");
    find(close, "snd_pcm_close");
    return complete;
  }
};

bool AnyAudible(const std::vector<ToneEvent>& events) {
  return std::any_of(events.begin(), events.end(), [](const ToneEvent& event) {
    return AudibleAt(event.frequencyHz, kWantedRate);
  });
}

// How long a list of tones takes (at most a day: longer is no pause to keep).
double PauseSeconds(const std::vector<ToneEvent>& events) {
  double seconds = 0;
  for (const ToneEvent& event : events) {
    if (event.seconds > 0) seconds += event.seconds;
  }
  return std::min(seconds, 86400.0);
}

class AlsaSpeaker final : public SpeakerOutput {
 public:
  AlsaSpeaker() = default;
  ~AlsaSpeaker() override { Stop(); }
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  void Submit(const std::vector<ToneEvent>& events) override {
    if (events.empty()) return;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (!player_.joinable()) {
        const auto now = std::chrono::steady_clock::now();
        if (!AnyAudible(events)) {
          // Nothing to hear: no thread for it. Its time is kept, as the player would
          // have waited it out before a sound that follows it.
          silenceEnds_ = std::max(silenceEnds_, now) +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(PauseSeconds(events)));
          return;
        }
        if (silenceEnds_ > now) {
          queue_.push_back(ToneEvent{0, std::chrono::duration<double>(silenceEnds_ - now).count()});
        }
        player_ = std::thread([this] { PlayerLoop(); });
      }
      queue_.insert(queue_.end(), events.begin(), events.end());
    }
    wake_.notify_one();
  }

  void Stop() override {
    std::thread player;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
      player = std::move(player_);
    }
    wake_.notify_one();
    if (player.joinable()) player.join();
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
    if (!alsa_.Load()) return;  // no libasound here: silent, as without a device
    alsa_.setErrorHandler(&QuietAlsaError);
    // Opened without blocking, so a busy or missing device cannot hang the door; the
    // writes afterwards block.
    if (alsa_.open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return;
    }
    if (alsa_.nonblock(pcm_, 0) < 0 ||
        alsa_.setParams(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kWantedRate, 1,
                        kLatencyMicroseconds) < 0) {
      Close();
      return;
    }
    rate_ = kWantedRate;
    snd_pcm_hw_params_t* params = nullptr;
    if (alsa_.hwParamsMalloc(&params) == 0) {
      unsigned rate = 0;
      int direction = 0;
      if (alsa_.hwParamsCurrent(pcm_, params) == 0 &&
          alsa_.hwParamsGetRate(params, &rate, &direction) == 0 && rate > 0)
        rate_ = rate;
      alsa_.hwParamsFree(params);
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
      if (alsa_.prepare(pcm_) < 0) return false;
      needsPrepare_ = false;
    }
    while (count > 0) {
      snd_pcm_sframes_t written = alsa_.writei(pcm_, samples, count);
      if (written < 0) {
        if (alsa_.recover(pcm_, static_cast<int>(written), 1) < 0) return false;
        continue;
      }
      samples += written;
      count -= static_cast<size_t>(written);
    }
    return true;
  }

  // The queue ran dry: let what was written play out, so the next tune starts clean.
  void Finish() {
    alsa_.drain(pcm_);
    needsPrepare_ = true;
    phase_ = 0;
    carrySeconds_ = 0;
  }

  void Close() {
    if (pcm_ != nullptr) {
      alsa_.drop(pcm_);
      alsa_.close(pcm_);
      pcm_ = nullptr;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ToneEvent> queue_;  // guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_
  // Until the player starts: when the inaudible tones handed over so far end.
  std::chrono::steady_clock::time_point silenceEnds_;  // guarded by mutex_

  // The player thread's own.
  AlsaLibrary alsa_;
  Device device_ = Device::NotTried;
  snd_pcm_t* pcm_ = nullptr;
  unsigned rate_ = kWantedRate;
  double phase_ = 0;
  double lastFrequencyHz_ = 0;
  double carrySeconds_ = 0;
  bool needsPrepare_ = false;

  std::thread player_;  // started by the first audible Submit (under mutex_)
};

}  // namespace

std::unique_ptr<SpeakerOutput> MakeAlsaSpeaker() {
  return std::make_unique<AlsaSpeaker>();
}

}  // namespace door
