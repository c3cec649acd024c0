#pragma once
// Slot pools that reuse freed slots, most recently freed first. T is a
// nullable handle type (a pointer, a smart pointer, a Handle) whose default
// value is none: a freed slot holds it. Main thread only.
#include <sstream>
#include <stack>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/log.h"

namespace corvid::Skill {

namespace pool_detail {
template <class K>
std::string KeyText(const K& key) {
  if constexpr (std::is_convertible_v<const K&, std::string_view>) {
    return std::string(std::string_view(key));
  } else {
    std::ostringstream out;
    out << key;
    return out.str();
  }
}
}  // namespace pool_detail

template <class TKey, class TValue>
class PoolKV {
 public:
  // False (and the old value stays) when the key is already present.
  bool AddObject(const TKey& key, TValue obj) {
    if (mLookForTable.count(key)) {
      Log::Error("Insert To Pool Error, data is exist. key == " + pool_detail::KeyText(key));
      return false;
    }
    int slot;
    if (!mEmptyIndexStack.empty()) {
      slot = mEmptyIndexStack.top();
      mEmptyIndexStack.pop();
      mPool[size_t(slot)] = std::move(obj);
    } else {
      mPool.push_back(std::move(obj));
      slot = int(mPool.size()) - 1;
    }
    mLookForTable.emplace(key, slot);
    return true;
  }

  bool RemoveObject(const TKey& key) {
    auto it = mLookForTable.find(key);
    if (it == mLookForTable.end()) return false;
    int slot = it->second;
    mLookForTable.erase(it);
    mPool[size_t(slot)] = TValue{};
    mEmptyIndexStack.push(slot);
    return true;
  }

  TValue GetObject(const TKey& key) const {
    auto it = mLookForTable.find(key);
    return it == mLookForTable.end() ? TValue{} : mPool[size_t(it->second)];
  }
  int GetIndex(const TKey& key) const {
    auto it = mLookForTable.find(key);
    return it == mLookForTable.end() ? -1 : it->second;
  }
  TValue GetObjectFromIndex(int index) const {
    return index >= 0 && size_t(index) < mPool.size() ? mPool[size_t(index)] : TValue{};
  }

  void Clear() {
    mLookForTable.clear();
    mPool.clear();
    mEmptyIndexStack = {};
  }
  int Count() const { return int(mPool.size() - mEmptyIndexStack.size()); }
  const std::vector<TValue>& pool() const { return mPool; }
  const std::unordered_map<TKey, int>& lookForTable() const { return mLookForTable; }

  std::vector<TValue> mPool;
  std::stack<int, std::vector<int>> mEmptyIndexStack;
  std::unordered_map<TKey, int> mLookForTable;
};

// Keyed by string.
template <class T>
class Pool : public PoolKV<std::string, T> {
 public:
  using PoolKV<std::string, T>::GetObject;
  T GetObject(int index) const { return this->GetObjectFromIndex(index); }
};

// Unkeyed: the slot is the key.
template <class T>
class SimplePool {
 public:
  int AddObject(T obj) {
    int slot;
    if (!mEmptyIndexStack.empty()) {
      slot = mEmptyIndexStack.top();
      mEmptyIndexStack.pop();
      mPool[size_t(slot)] = std::move(obj);
      mFree[size_t(slot)] = false;
    } else {
      mPool.push_back(std::move(obj));
      mFree.push_back(false);
      slot = int(mPool.size()) - 1;
    }
    return slot;
  }

  // False outside the list and for a slot that is already free (freeing it
  // twice would hand one slot to two later adds).
  bool RemoveObject(int index) {
    if (index < 0 || size_t(index) >= mPool.size() || mFree[size_t(index)]) return false;
    mPool[size_t(index)] = T{};
    mFree[size_t(index)] = true;
    mEmptyIndexStack.push(index);
    return true;
  }

  T GetObject(int index) const {
    return index >= 0 && size_t(index) < mPool.size() ? mPool[size_t(index)] : T{};
  }
  // Unchecked.
  T& operator[](int index) { return mPool[size_t(index)]; }

  void Clear() {
    mPool.clear();
    mFree.clear();
    mEmptyIndexStack = {};
  }
  int Count() const { return int(mPool.size() - mEmptyIndexStack.size()); }
  const std::vector<T>& pool() const { return mPool; }

  std::vector<T> mPool;
  std::stack<int, std::vector<int>> mEmptyIndexStack;

 private:
  std::vector<bool> mFree;
};

}  // namespace corvid::Skill
