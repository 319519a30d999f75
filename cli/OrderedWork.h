// Items worked on by several threads and finished one by one in the order
// they were added, so that what a run leaves behind (files moved into
// place, messages, the first error and where it stopped) is what working
// through them one at a time would leave.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::cli {

template <class TItem>
class TOrderedWork {
public:
  // Work on one item; may throw, which Finish sees as that item's error.
  using TWork = std::function<void(TItem&)>;
  // Each worker thread makes its own TWork once (its own component, say).
  using TMakeWork = std::function<TWork()>;
  // Runs on the adding thread, in order. Its exceptions, and a worker's,
  // come out of Add or Close; the items after the failed one are dropped
  // unfinished.
  using TFinish = std::function<void(TItem&)>;

  // With Jobs 1, each item is worked on and finished inside Add, on the
  // calling thread: no thread is started.
  TOrderedWork(unsigned Jobs, TMakeWork MakeWork, TFinish Finish)
      : FFinish(std::move(Finish)), FWindow(Jobs * 2 + 2) {
    if (Jobs <= 1) {
      FInline = MakeWork();
      return;
    }
    FThreads.reserve(Jobs);
    try {
      for (unsigned i = 0; i < Jobs; ++i) FThreads.emplace_back([this, MakeWork] { Serve(MakeWork); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~TOrderedWork() { Stop(); }
  TOrderedWork(const TOrderedWork&) = delete;
  TOrderedWork& operator=(const TOrderedWork&) = delete;

  // Queues Item, finishing the items ahead of it whose work is done; waits
  // while the queue is full.
  void Add(TItem Item) {
    if (FInline) {
      FInline(Item);
      FFinish(Item);
      return;
    }
    std::unique_lock lock(FLock);
    while (FQueue.size() >= FWindow) FinishFront(lock, true);
    while (!FQueue.empty() && FQueue.front()->Done) FinishFront(lock, false);
    FQueue.push_back(std::make_unique<TSlot>(std::move(Item)));
    FWorkReady.notify_one();
  }

  // Finishes every queued item, in order.
  void Close() {
    if (FInline) return;
    std::unique_lock lock(FLock);
    while (!FQueue.empty()) FinishFront(lock, true);
  }

private:
  struct TSlot {
    explicit TSlot(TItem I) : Item(std::move(I)) {}
    TItem Item;
    bool Done = false;
    std::exception_ptr Error;
  };

  // Takes the first item off the queue once its work is done (waiting for
  // it when Wait) and finishes it with the lock released.
  void FinishFront(std::unique_lock<std::mutex>& Lock, bool Wait) {
    if (Wait) FDone.wait(Lock, [this] { return FQueue.front()->Done; });
    std::unique_ptr<TSlot> slot = std::move(FQueue.front());
    FQueue.pop_front();
    ++FBase;
    Lock.unlock();
    struct TRelock {
      std::unique_lock<std::mutex>& L;
      ~TRelock() { L.lock(); }
    } relock{Lock};
    if (slot->Error) std::rethrow_exception(slot->Error);
    FFinish(slot->Item);
  }

  void Serve(const TMakeWork& MakeWork) {
    TWork work;
    std::exception_ptr makeError;
    try {
      work = MakeWork();
    } catch (...) {
      makeError = std::current_exception();
    }
    std::unique_lock lock(FLock);
    for (;;) {
      FWorkReady.wait(lock, [this] { return FStop || FNext < FBase + FQueue.size(); });
      if (FStop) return;
      TSlot& slot = *FQueue[FNext - FBase];
      ++FNext;
      lock.unlock();
      try {
        if (makeError) std::rethrow_exception(makeError);
        work(slot.Item);
      } catch (...) {
        slot.Error = std::current_exception();
      }
      lock.lock();
      slot.Done = true;
      FDone.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard lock(FLock);
      FStop = true;
    }
    FWorkReady.notify_all();
    for (std::thread& t : FThreads) t.join();
    FThreads.clear();
  }

  TFinish FFinish;
  TWork FInline;
  std::size_t FWindow;
  std::mutex FLock;
  std::condition_variable FWorkReady, FDone;
  std::deque<std::unique_ptr<TSlot>> FQueue;  // queued items, oldest first
  std::size_t FBase = 0;                      // the number of the oldest queued item
  std::size_t FNext = 0;                      // the number of the next item to work on
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

}  // namespace tolvane::cli
