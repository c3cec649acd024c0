#include "platform/input/input.h"

#include <algorithm>
#include <array>

namespace corvid {

namespace {

constexpr int kButtons = 3;

struct Feed {
  enum Kind { Down, Move, Up, Cancel } kind;
  int finger;
  Vector2 position;
};

struct Finger {
  int id = 0;
  bool live = false;     // a touch is in progress (began, not yet reported ended)
  bool ending = false;   // reported ended/cancelled this frame; dropped next frame
  Vector2 position;
  int tapCount = 0;
  double lastDown = -1e9;
  Vector2 lastDownPosition;
};

struct State {
  int width = 1920, height = 1080;
  bool touchSupported = false;
  std::vector<Feed> feeds;          // fed since the last frame, in order
  std::vector<Finger> fingers;      // every finger seen (tap counting needs the old ones)
  std::vector<Touch> touches;       // this frame's
  // Scratch lists of BeginFrame, kept so that a frame allocates nothing once warm.
  std::vector<Feed> rest;
  std::vector<int> changed;                     // fingers that changed phase this frame
  std::vector<std::pair<int, Vector2>> moved;   // finger, position before the frame
  Vector2 mouse;
  std::array<bool, kButtons> buttonFed{}, button{}, buttonDown{}, buttonUp{};
  std::array<bool, static_cast<size_t>(KeyCode::Count)> keyFed{}, key{}, keyDown{}, keyUp{};
};

State& S() {
  static State state;
  return state;
}

Finger& FingerFor(int id) {
  auto& fingers = S().fingers;
  for (auto& f : fingers)
    if (f.id == id) return f;
  Finger finger;
  finger.id = id;
  fingers.push_back(finger);
  return fingers.back();
}

// Held buttons and keys become this frame's; what changed is down or up.
void LatchButtonsAndKeys(State& s) {
  for (int b = 0; b < kButtons; ++b) {
    s.buttonDown[b] = s.buttonFed[b] && !s.button[b];
    s.buttonUp[b] = !s.buttonFed[b] && s.button[b];
    s.button[b] = s.buttonFed[b];
  }
  for (size_t k = 0; k < s.key.size(); ++k) {
    s.keyDown[k] = s.keyFed[k] && !s.key[k];
    s.keyUp[k] = !s.keyFed[k] && s.key[k];
    s.key[k] = s.keyFed[k];
  }
}

// Each finger takes the feeds meant for it up to its one phase change of the
// frame; moves merge into one. What is left (s.rest) waits for the next frame.
void ApplyFeeds(State& s, double now) {
  for (const Feed& feed : s.feeds) {
    const bool done = std::find(s.changed.begin(), s.changed.end(), feed.finger) != s.changed.end();
    if (done) {
      s.rest.push_back(feed);
      continue;
    }
    Finger& f = FingerFor(feed.finger);
    switch (feed.kind) {
      case Feed::Down: {
        if (f.live) {  // a down for a finger still down: the device lost its up
          s.rest.push_back(feed);  // goes down again next frame
          f.ending = true;
          s.touches.push_back({f.id, f.position, {}, f.tapCount, TouchPhase::Canceled});
          s.changed.push_back(f.id);
          break;
        }
        const bool again = now - f.lastDown < Input::kMultiTapInterval &&
                           (feed.position - f.lastDownPosition).sqrMagnitude() <= Input::kMultiTapRadius * Input::kMultiTapRadius;
        f.tapCount = again ? f.tapCount + 1 : 1;
        f.lastDown = now;
        f.lastDownPosition = feed.position;
        f.live = true;
        f.position = feed.position;
        s.touches.push_back({f.id, f.position, {}, f.tapCount, TouchPhase::Began});
        s.changed.push_back(f.id);
        break;
      }
      case Feed::Move:
        if (!f.live) break;  // a move with no finger down is nothing
        if (std::none_of(s.moved.begin(), s.moved.end(), [&](auto& m) { return m.first == f.id; }))
          s.moved.push_back({f.id, f.position});
        f.position = feed.position;
        break;
      case Feed::Up:
      case Feed::Cancel: {
        if (!f.live) break;
        f.ending = true;
        Vector2 before = f.position;
        for (auto& m : s.moved)
          if (m.first == f.id) before = m.second;
        s.touches.push_back({f.id, f.position, f.position - before, f.tapCount,
                             feed.kind == Feed::Up ? TouchPhase::Ended : TouchPhase::Canceled});
        s.changed.push_back(f.id);
        break;
      }
    }
  }
}

// Fingers down that did not change phase: moved or stationary, in the order
// they went down.
void AddUnchangedFingers(State& s) {
  for (auto& f : s.fingers) {
    if (!f.live || f.ending) continue;
    if (std::find(s.changed.begin(), s.changed.end(), f.id) != s.changed.end()) continue;
    Vector2 before = f.position;
    bool wasMoved = false;
    for (auto& m : s.moved)
      if (m.first == f.id) before = m.second, wasMoved = true;
    const Vector2 delta = f.position - before;
    s.touches.push_back({f.id, f.position, delta, f.tapCount,
                         wasMoved && delta.sqrMagnitude() > 0 ? TouchPhase::Moved : TouchPhase::Stationary});
  }
}

void SortTouchesByDown(State& s) {
  // A device reports its touches in the order the fingers went down: an
  // insertion sort, stable and without the buffer std::stable_sort allocates.
  auto rank = [&](int id) {
    for (const auto& f : s.fingers)
      if (f.id == id) return f.lastDown;
    return 0.0;
  };
  for (size_t i = 1; i < s.touches.size(); ++i) {
    const Touch t = s.touches[i];
    const double r = rank(t.fingerId);
    size_t j = i;
    for (; j > 0 && rank(s.touches[j - 1].fingerId) > r; --j) s.touches[j] = s.touches[j - 1];
    s.touches[j] = t;
  }
}

}  // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
void Screen::SetSize(int width, int height) {
  S().width = std::max(1, width);
  S().height = std::max(1, height);
}

bool Input::touchSupported() { return S().touchSupported; }
void Input::SetTouchSupported(bool supported) { S().touchSupported = supported; }
std::span<const Touch> Input::Touches() { return S().touches; }
Vector2 Input::mousePosition() { return S().mouse; }

bool Input::GetMouseButton(int b) { return b >= 0 && b < kButtons && S().button[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kButtons && S().buttonDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kButtons && S().buttonUp[b]; }
bool Input::GetKey(KeyCode k) { return k < KeyCode::Count && S().key[static_cast<size_t>(k)]; }
bool Input::GetKeyDown(KeyCode k) { return k < KeyCode::Count && S().keyDown[static_cast<size_t>(k)]; }
bool Input::GetKeyUp(KeyCode k) { return k < KeyCode::Count && S().keyUp[static_cast<size_t>(k)]; }

float Input::GetAxisRaw(const std::string& name) {
  if (name == "Horizontal") return (GetKey(KeyCode::RightArrow) ? 1.0f : 0.0f) - (GetKey(KeyCode::LeftArrow) ? 1.0f : 0.0f);
  if (name == "Vertical") return (GetKey(KeyCode::UpArrow) ? 1.0f : 0.0f) - (GetKey(KeyCode::DownArrow) ? 1.0f : 0.0f);
  return 0.0f;
}

void Input::FeedTouchDown(int finger, Vector2 p) { S().feeds.push_back({Feed::Down, finger, p}); }
void Input::FeedTouchMove(int finger, Vector2 p) { S().feeds.push_back({Feed::Move, finger, p}); }
void Input::FeedTouchUp(int finger) { S().feeds.push_back({Feed::Up, finger, {}}); }
void Input::FeedTouchCancel(int finger) { S().feeds.push_back({Feed::Cancel, finger, {}}); }
void Input::FeedMouseMove(Vector2 p) { S().mouse = p; }
void Input::FeedMouseButton(int b, bool down) {
  if (b >= 0 && b < kButtons) S().buttonFed[b] = down;
}
void Input::FeedKey(KeyCode k, bool down) {
  if (k < KeyCode::Count) S().keyFed[static_cast<size_t>(k)] = down;
}

void Input::BeginFrame(double now) {
  State& s = S();
  LatchButtonsAndKeys(s);
  // Fingers that ended last frame are gone now.
  for (auto& f : s.fingers)
    if (f.ending) f.live = f.ending = false;
  s.touches.clear();
  s.rest.clear();
  s.changed.clear();
  s.moved.clear();
  ApplyFeeds(s, now);
  std::swap(s.feeds, s.rest);
  AddUnchangedFingers(s);
  SortTouchesByDown(s);
}

void Input::Reset() { S() = State{}; }

}  // namespace corvid
