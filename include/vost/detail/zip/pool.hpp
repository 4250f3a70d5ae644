// vost/detail/zip/pool.hpp - a few threads that compress for an archive writer
// zip_pool starts up to the given number of worker threads, each with a DEFLATE compressor state
// of its own that it lends to every task it runs. submit() queues a task with a zip_task record;
// the record is marked done (and failed, when the task threw, std::bad_alloc for one) under the
// pool's lock once the task has run, and wait() blocks until it is. A pool whose threads could not
// be started runs each task inside submit(). The destructor lets queued tasks finish, then joins
// the threads. Internal to vost (vost::zip_writer).
#ifndef VOST_DETAIL_ZIP_POOL_HPP
#define VOST_DETAIL_ZIP_POOL_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/parse.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

VOST_NAMESPACE_BEGIN
namespace detail {

// How one task went; owned by the submitter, which keeps it in place until done.
struct zip_task {
  bool done = false;
  bool failed = false;  // the task threw
};

class zip_pool {
 public:
  using work = std::function<void(std::unique_ptr<deflate::compressor>&)>;

  explicit zip_pool(unsigned threads) {
    for (unsigned t = 0; t < threads; t++) {
      try {
        workers.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;  // fewer threads then
      }
    }
  }
  ~zip_pool() {
    {
      std::lock_guard<std::mutex> lock(guard);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
  }
  zip_pool(const zip_pool&) = delete;
  zip_pool& operator=(const zip_pool&) = delete;

  // The threads running; at least 1 counts the caller's when none started.
  unsigned size() const { return workers.empty() ? 1u : static_cast<unsigned>(workers.size()); }

  void submit(work task, zip_task& record) {
    if (workers.empty()) {
      run(task, record, own);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(guard);
      queue.emplace_back(std::move(task), &record);
    }
    wake.notify_one();
  }

  // Whether the task of record has run, without waiting.
  bool finished(const zip_task& record) {
    std::lock_guard<std::mutex> lock(guard);
    return record.done;
  }

  void wait(const zip_task& record) {
    std::unique_lock<std::mutex> lock(guard);
    ran.wait(lock, [&] { return record.done; });
  }

 private:
  std::vector<std::thread> workers;
  std::mutex guard;
  std::condition_variable wake, ran;
  std::deque<std::pair<work, zip_task*>> queue;  // guarded
  bool stopping = false;                         // guarded
  std::unique_ptr<deflate::compressor> own;      // for tasks run inside submit()

  void run(work& task, zip_task& record, std::unique_ptr<deflate::compressor>& state) {
    bool failed = false;
    try {
      task(state);
    } catch (...) {
      failed = true;
    }
    std::lock_guard<std::mutex> lock(guard);
    record.failed = failed;
    record.done = true;
    ran.notify_all();
  }

  void serve() {
    std::unique_ptr<deflate::compressor> state;
    for (;;) {
      std::pair<work, zip_task*> next;
      {
        std::unique_lock<std::mutex> lock(guard);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        next = std::move(queue.front());
        queue.pop_front();
      }
      run(next.first, *next.second, state);
    }
  }
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
