// Unordered and slot pools, singletons and the object utilities.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "skill/orderless_pool.h"
#include "skill/pool.h"
#include "skill/singleton.h"
#include "skill/utilities_function.h"

namespace corvid::Skill {
namespace {

// Exercises containers that hold raw pointers to objects owned by the test, then singletons and a
// few object helpers. The unordered pool records a member's slot inside the member itself, so the
// tests check the array and that stored index together after a change. The keyed and plain slot
// pools hand freed slots out again, so the expected indices depend on the exact order of adds and
// removes. Singleton instances outlive the test that creates them, which is why that test compares
// counts relatively.
struct Member : OrderLessObj {
  explicit Member(int id) : id(id) {}
  int id;
};

TEST(OrderlessPoolTest, SwapRemovalKeepsIndicesTrue) {
  Member a(1), b(2), c(3), d(4);
  OrderlessPool<Member> pool;
  for (Member* m : {&a, &b, &c, &d}) pool.Insert(m);
  ASSERT_EQ(pool.Count(), 4);

  pool.Remove(&b);  // the last member moves into the freed middle slot
  EXPECT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool[1], &d);
  EXPECT_EQ(d.CurOrderlessIndex, 1);
  EXPECT_EQ(b.CurOrderlessIndex, -1);
  // Removal nulls the vacated tail slot but keeps the array at its length of 4, so Count and
  // mPool.size() differ from here on.
  EXPECT_EQ(pool.mPool[3], nullptr);

  pool.Remove(&c);  // the last member: the pool only shortens
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_EQ(pool[0], &a);
  EXPECT_EQ(pool[1], &d);

  pool.Remove(&b);  // index -1: nothing happens
  EXPECT_EQ(pool.Count(), 2);

  pool.Insert(&b);  // reuses slot 2 rather than growing
  EXPECT_EQ(pool.mPool.size(), 4u);
  EXPECT_EQ(b.CurOrderlessIndex, 2);

  pool.RemoveIndex(2);  // the last occupied slot
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_EQ(pool.mPool[2], nullptr);
  EXPECT_EQ(b.CurOrderlessIndex, -1);

  pool.RemoveIndex(3);  // a stale slot past the members leaves them alone
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_EQ(pool[1], &d);
  EXPECT_EQ(d.CurOrderlessIndex, 1);
  // Unlike 3, which is past the members but inside the array of 4, index 99 is outside the array
  // altogether and must also be tolerated.
  pool.RemoveIndex(99);

  pool.RemoveIndex(0);
  EXPECT_EQ(pool[0], &d);
  EXPECT_EQ(d.CurOrderlessIndex, 0);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
}

TEST(OrderlessPoolTest, AStaleIndexRemovesNobodyElse) {
  Member a(1), b(2), c(3), d(4);
  OrderlessPool<Member> pool;
  pool.Insert(&a);
  pool.Insert(&b);
  pool.Clear();  // a and b still carry the slots 0 and 1
  pool.Insert(&c);
  pool.Insert(&d);
  // b still says slot 1, which now belongs to d. Trusting the index alone would evict d, so the
  // occupant has to be matched against the argument; b's index is reset all the same.
  pool.Remove(&b);
  EXPECT_EQ(b.CurOrderlessIndex, -1);
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_EQ(pool[0], &c);
  EXPECT_EQ(pool[1], &d);
  EXPECT_EQ(d.CurOrderlessIndex, 1);
}

TEST(OrderlessPoolTest, WalkWhileMembersRemoveThemselves) {
  std::vector<Member> members;
  for (int i = 0; i < 6; ++i) members.emplace_back(i);
  OrderlessPool<Member> pool;
  // Pointers are taken only once the vector is full, because growth during emplace_back could move
  // the members and leave the pool with dangling pointers.
  for (Member& m : members) pool.Insert(&m);
  std::vector<int> visited;
  // Count is read again on each pass since removals shorten the pool. The visiting order is 0, 5,
  // 1, 2, 4, 3: removing 0 brings 5 into slot 0, and removing 2 brings 4 into slot 2. Hence the
  // sort before comparing.
  for (int i = 0; i < pool.Count();) {
    Member* m = pool[i];
    visited.push_back(m->id);
    if (m->id % 2 == 0)
      pool.Remove(m);  // do not advance: the moved member is next
    else
      ++i;
  }
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(pool.Count(), 3);
}

TEST(SlotPoolTest, FreedSlotsAreReusedLastFreedFirst) {
  int A = 1, B = 2, C = 3, D = 4, E = 5;
  Pool<int*> pool;
  EXPECT_TRUE(pool.AddObject("a", &A));
  EXPECT_TRUE(pool.AddObject("b", &B));
  EXPECT_TRUE(pool.AddObject("c", &C));
  EXPECT_TRUE(pool.RemoveObject("a"));
  EXPECT_TRUE(pool.RemoveObject("c"));
  EXPECT_FALSE(pool.RemoveObject("c"));
  EXPECT_EQ(pool.Count(), 1);
  EXPECT_TRUE(pool.AddObject("d", &D));
  EXPECT_TRUE(pool.AddObject("e", &E));
  // Slot 0 was freed first and slot 2 second, so d takes 2 and e takes 0.
  EXPECT_EQ(pool.GetIndex("d"), 2);
  EXPECT_EQ(pool.GetIndex("e"), 0);
  EXPECT_EQ(pool.GetObject("e"), &E);
  EXPECT_EQ(pool.GetObject(1), &B);
  EXPECT_EQ(pool.GetObject(7), nullptr);
  // Slot 0, once held by "a", now holds e; a lookup by the removed key must not reach it.
  EXPECT_EQ(pool.GetObject("a"), nullptr);
  EXPECT_EQ(pool.GetIndex("a"), -1);

  // Capture starts before the rejected insert and stays alive for the integer-key message checked
  // further down.
  LogCapture log;
  EXPECT_FALSE(pool.AddObject("b", &D));
  EXPECT_EQ(pool.GetObject("b"), &B);
  EXPECT_TRUE(log.Contains("Insert To Pool Error, data is exist. key == b"));
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_TRUE(pool.lookForTable().empty());

  PoolKV<int, std::string*> byId;
  std::string s = "x";
  EXPECT_TRUE(byId.AddObject(7, &s));
  EXPECT_FALSE(byId.AddObject(7, &s));
  EXPECT_TRUE(log.Contains("key == 7"));
  EXPECT_EQ(byId.GetObjectFromIndex(0), &s);
}

TEST(SlotPoolTest, SimplePool) {
  int A = 1, B = 2, C = 3;
  SimplePool<int*> pool;
  EXPECT_EQ(pool.AddObject(&A), 0);
  EXPECT_EQ(pool.AddObject(&B), 1);
  EXPECT_EQ(pool.AddObject(&C), 2);
  EXPECT_TRUE(pool.RemoveObject(0));
  EXPECT_TRUE(pool.RemoveObject(2));
  EXPECT_FALSE(pool.RemoveObject(2));  // already free: not handed out twice
  EXPECT_FALSE(pool.RemoveObject(3));
  EXPECT_EQ(pool.Count(), 1);
  EXPECT_EQ(pool.AddObject(&C), 2);
  EXPECT_EQ(pool.AddObject(&A), 0);
  // Both freed slots are used up, so the pool grows to slot 3. The same pointer already sits in
  // slot 0: without keys, duplicates are accepted.
  EXPECT_EQ(pool.AddObject(&A), 3);
  EXPECT_EQ(pool[1], &B);
  EXPECT_EQ(pool.GetObject(-1), nullptr);
}

struct Service : SingletonBehaviour<Service> {
  int disposed = 0, finalised = 0;
  // Separate counters tell explicit disposal from finalisation.
  void Dispose(bool disposing) override { (disposing ? disposed : finalised) += 1; }
};

struct NeverMade : SingletonBehaviour<NeverMade> {};

TEST(SingletonTest, DelDisposesAndKeepsTheInstance) {
  EXPECT_EQ(NeverMade::Instance(), nullptr);
  Service* s = Service::Create();
  EXPECT_EQ(Service::Create(), s);
  int before = s->disposed;
  Service::Del();
  EXPECT_EQ(Service::Instance(), s);
  EXPECT_EQ(s->disposed, before + 1);
  EXPECT_EQ(Service::Create(), s);
  static_cast<SingletonBase*>(s)->Finalize();  // suppressed by Dispose
  EXPECT_EQ(s->finalised, 0);
}

TEST(UtilitiesTest, CloneCurve) {
  EXPECT_FALSE(UtilitiesFunction::Clone(nullptr).has_value());
  AnimationCurve empty;
  EXPECT_FALSE(UtilitiesFunction::Clone(&empty).has_value());
  AnimationCurve c = AnimationCurve::Linear(0, 0, 1, 2);
  // A non-default mode is set so that the copy's Default proves that the keys are cloned but this
  // wrap mode is not.
  c.preWrapMode = WrapMode::PingPong;
  auto copy = UtilitiesFunction::Clone(&c);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->keys(), c.keys());
  EXPECT_EQ(copy->preWrapMode, WrapMode::Default);
  UtilitiesFunction::DoDestroy(nullptr);
}

}  // namespace
}  // namespace corvid::Skill
