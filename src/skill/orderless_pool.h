#pragma once
// Unordered pool with constant-time removal: each member keeps its own slot.
// Removing a member moves the last member into the freed slot, so a walk by
// index that does not advance after a removal visits every member once.
// Non-owning; main thread only.
#include <vector>

namespace corvid::Skill {

class OrderLessObj {
 public:
  virtual ~OrderLessObj() = default;
  // The member's slot in the pool that holds it; -1 when it is in none.
  int CurOrderlessIndex = -1;
};

template <class T>
class OrderlessPool {
 public:
  void Insert(T* obj) {
    if (!obj) return;
    if (size_t(mCount) < mPool.size())
      mPool[size_t(mCount)] = obj;
    else
      mPool.push_back(obj);
    obj->CurOrderlessIndex = mCount;
    ++mCount;
  }

  void Remove(T* obj) {
    if (!obj) return;
    int i = obj->CurOrderlessIndex;
    obj->CurOrderlessIndex = -1;
    if (i < 0 || size_t(i) >= mPool.size()) return;
    // An index left over from before a Clear (or from another pool) names a
    // slot that another member may hold now: removing it would lose that one.
    if (mPool[size_t(i)] != obj) return;
    mPool[size_t(i)] = nullptr;
    if (mCount == 0) return;
    int last = mCount - 1;
    if (i != last) MoveSlot(last, i);
    mCount = last;
  }

  void RemoveIndex(int removeIndex) {
    if (removeIndex < 0 || size_t(removeIndex) >= mPool.size()) return;
    if (T* member = mPool[size_t(removeIndex)]) member->CurOrderlessIndex = -1;
    mPool[size_t(removeIndex)] = nullptr;
    // A stale slot past the members: moving the last member there would drop
    // it from the pool while it still believes it is inside.
    if (mCount == 0 || removeIndex >= mCount) return;
    int last = mCount - 1;
    if (removeIndex != last) MoveSlot(last, removeIndex);
    mCount = last;
  }

  void Clear() {
    mPool.clear();
    mCount = 0;
  }

  int Count() const { return mCount; }
  T* operator[](int index) const { return mPool[size_t(index)]; }
  const std::vector<T*>& pool() const { return mPool; }

  // Slots 0 to mCount - 1 hold the members; later slots are empty or stale.
  std::vector<T*> mPool;
  int mCount = 0;

 private:
  void MoveSlot(int from, int to) {
    T* moved = mPool[size_t(from)];
    mPool[size_t(to)] = moved;
    if (moved) moved->CurOrderlessIndex = to;
    mPool[size_t(from)] = nullptr;
  }
};

}  // namespace corvid::Skill
