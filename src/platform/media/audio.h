#pragma once
// Audio, headless: clips are assets with a length; nothing is heard. What
// would be played is recorded instead (clip, where, how loud, which frame), so
// that tests and the host's trace can see it. The record keeps the last
// kMaxRecorded plays and counts them all. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"

namespace corvid {

class AudioClip : public Object {
 public:
  // `bytes` is the encoded file; a RIFF WAVE header gives the length, other
  // formats read as length 0.
  AudioClip(std::string name, std::string bytes);
  AudioClip(std::string name, float lengthSeconds);

  float length() const { return length_; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  float length_ = 0.0f;
  int frequency_ = 0;
  int channels_ = 0;
};

struct AudioPlay {
  std::string clip;    // the clip's name
  Vector3 position;    // where it sounds (the source's object, or the point)
  float volume = 1.0f;
  int64_t frame = 0;   // Time::FrameCount() when it started
  bool oneShot = true;
};

class AudioPlayer {
 public:
  static constexpr size_t kMaxRecorded = 1024;
  // The most recent plays, oldest first.
  static std::vector<AudioPlay> Recorded();
  static int64_t TotalPlayed();
  static void Clear();
  static void Record(AudioPlay play);
};

class AudioSource : public Component {
 public:
  Handle<AudioClip> clip;
  float volume = 1.0f;
  bool loop = false;
  bool playOnAwake = false;

  // Plays `clip` once at `position` without a source object.
  static void PlayClipAtPoint(const AudioClip* clip, Vector3 position, float volume = 1.0f);

  void Play();
  void Stop();
  void PlayOneShot(const AudioClip* clip, float volumeScale = 1.0f);
  // True from Play until Stop, or until the clip's length has passed when it
  // does not loop.
  bool isPlaying() const { return playing_; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  bool playing_ = false;
  double played_ = 0.0;
};

}  // namespace corvid
