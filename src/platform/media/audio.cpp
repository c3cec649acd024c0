/*
 * Reads clip lengths from WAVE headers and logs plays in place of sounding them. Play, PlayOneShot
 * and PlayClipAtPoint all end in AudioPlayer::Record, which appends to one process-wide log. Only
 * Play starts the source's own clock, which Update advances by the frame time to decide when
 * playback has ended.
 */
#include "platform/media/audio.h"

#include <cstring>
#include <deque>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

namespace {

// Builds the value byte by byte, so host byte order does not matter. The caller must make sure
// that four bytes exist at `at`.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// total keeps counting after old entries are dropped, so it can exceed plays.size().
struct PlayLog {
  std::deque<AudioPlay> plays;
  int64_t total = 0;
};
PlayLog& Rec() {
  static PlayLog record;
  return record;
}

}  // namespace

AudioClip::AudioClip(std::string name, std::string bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {
  const std::string& b = bytes_;
  // Bytes that are not a RIFF WAVE are still stored, but length, frequency and channels stay 0.
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return;
  uint32_t byteRate = 0;
  // Walk the chunks; sizes come from the file, so each is checked against what is there.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = Le32(b, at + 4);
    size_t body = at + 8;
    // The byte rate must be known before the data chunk arrives; if data comes first, the length
    // stays 0.
    if (b.compare(at, 4, "fmt ") == 0 && size >= 16 && body + 16 <= b.size()) {
      channels_ = Le16(b, body + 2);
      frequency_ = int(Le32(b, body + 4));
      byteRate = Le32(b, body + 8);
    } else if (b.compare(at, 4, "data") == 0) {
      // The loop condition keeps body within the file, so the subtraction cannot wrap. A declared
      // size larger than the file is cut to the bytes present: 88200 bytes at 44100 bytes per
      // second give 2 seconds.
      size_t available = std::min<size_t>(size, b.size() - body);
      if (byteRate > 0) length_ = float(double(available) / byteRate);
      return;
    }
    if (size > b.size() - body) return;
    // Chunks are padded to an even length, so a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
}

AudioClip::AudioClip(std::string name, float lengthSeconds) : Object(std::move(name)), length_(lengthSeconds) {}

std::vector<AudioPlay> AudioPlayer::Recorded() { return {Rec().plays.begin(), Rec().plays.end()}; }
int64_t AudioPlayer::TotalPlayed() { return Rec().total; }
void AudioPlayer::Clear() {
  Rec().plays.clear();
  Rec().total = 0;
}
void AudioPlayer::Record(AudioPlay play) {
  PlayLog& r = Rec();
  // Dropping the oldest entry first keeps the log at kMaxRecorded or fewer.
  if (r.plays.size() == kMaxRecorded) r.plays.pop_front();
  r.plays.push_back(std::move(play));
  ++r.total;
}

void AudioSource::PlayClipAtPoint(const AudioClip* clip, Vector3 position, float volume) {
  if (!Object::IsAlive(clip)) return;
  AudioPlayer::Record({clip->Name(), position, volume, Time::FrameCount(), true});
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  AudioClip* c = clip.Get();
  // Without a clip nothing changes, so a playback already under way keeps its state.
  if (c == nullptr) return;
  Transform* t = GetTransform();
  AudioPlayer::Record({c->Name(), t ? t->Position() : Vector3::zero, volume, Time::FrameCount(), false});
  playing_ = true;
  played_ = 0.0;
}

void AudioSource::Stop() { playing_ = false; }

// Leaves playing_ and played_ alone, so a one-shot neither interrupts the main clip nor shows in
// isPlaying. The source's volume still applies: 0.5 with a scale of 0.5 records 0.25.
void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
  if (!Object::IsAlive(c)) return;
  Transform* t = GetTransform();
  AudioPlayer::Record({c->Name(), t ? t->Position() : Vector3::zero, volume * volumeScale, Time::FrameCount(), true});
}

void AudioSource::Update() {
  if (!playing_) return;
  AudioClip* c = clip.Get();
  if (c == nullptr) {
    playing_ = false;
    return;
  }
  played_ += Time::DeltaTime();
  // played_ keeps growing while looping, so clearing loop after more than one length ends playback
  // at the next update. A clip of length 0 that does not loop ends at its first update.
  if (!loop && played_ >= c->length()) playing_ = false;
}

}  // namespace corvid
