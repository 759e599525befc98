// The digests of copied files, taken on a worker thread (files.h).
#include <pthread.h>

#include <csignal>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace tvk::platform {
namespace {

// Files handed to the worker at a time: it is woken once for so many, and
// at most twice so many sources are held open. A folder of fewer files has
// them hashed when it is drained, without a worker.
constexpr std::size_t kBatch = 64;

}  // namespace

namespace detail {

void GiveContent(const std::filesystem::path& host, Sha256& digest, std::uint64_t size) {
  CurrentFileSite().FileContent(host, ContentDigest{digest.Digest(), size});
}

}  // namespace detail

struct CopyDigests::Shared {
  struct Job {
    Fd source;
    std::uint64_t size = 0;
    std::filesystem::path host;
    std::optional<Sha256> digest;  // when the source could be read whole
  };

  std::vector<Job> gathering;  // the owner's, not handed over yet
  std::mutex mutex;
  std::condition_variable work;  // the worker waits for jobs
  std::condition_variable done;  // the owner waits for the worker
  std::vector<Job> queued;       // handed over, not taken by the worker
  std::vector<Job> finished;     // hashed, not given to the site yet
  std::size_t outstanding = 0;   // handed over, not finished
  bool stop = false;
  bool workerWaits = false;
  bool ownerWaits = false;
  std::thread worker;

  // A file whose digest cannot be taken gets none (as a file the layer
  // cannot follow): whoever needs it reads the file.
  static void Hash(Job& job) {
    try {
      Sha256 digest;
      if (HashRange(job.source.get(), 0, job.size, digest)) job.digest = std::move(digest);
    } catch (...) {
      job.digest.reset();
    }
    job.source.Reset();
  }

  void Work() {
    // Signals (an abort asked for) go to the threads that were there before.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::vector<Job> jobs;
    for (;;) {
      {
        std::unique_lock lock(mutex);
        while (queued.empty() && !stop) {
          workerWaits = true;
          work.wait(lock);
        }
        workerWaits = false;
        if (queued.empty()) return;
        jobs.swap(queued);
      }
      for (Job& job : jobs) Hash(job);
      bool wake = false;
      {
        const std::lock_guard lock(mutex);
        outstanding -= jobs.size();
        for (Job& job : jobs) finished.push_back(std::move(job));
        wake = ownerWaits && outstanding == 0;
      }
      jobs.clear();
      if (wake) done.notify_one();
    }
  }

  // Hands the gathered jobs over; with `wait`, until all are hashed. Gives
  // the site every digest finished by then. Without a worker (a folder of
  // fewer files than a batch, or a thread that could not be started) the
  // jobs are hashed here.
  void Hand(bool wait) {
    if (!wait && !worker.joinable()) {
      try {
        worker = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        // Hashed here, one batch at a time.
      }
    }
    std::vector<Job> ready;
    if (!worker.joinable()) {
      for (Job& job : gathering) Hash(job);
      ready.swap(gathering);
    } else {
      bool wake = false;
      std::unique_lock lock(mutex);
      if (!gathering.empty()) {
        outstanding += gathering.size();
        for (Job& job : gathering) queued.push_back(std::move(job));
        gathering.clear();
        wake = workerWaits;
      }
      if (wake) {
        lock.unlock();
        work.notify_one();
        lock.lock();
      }
      while (wait && outstanding > 0) {
        ownerWaits = true;
        done.wait(lock);
      }
      ownerWaits = false;
      ready.swap(finished);
    }
    for (Job& job : ready) {
      if (job.digest) detail::GiveContent(job.host, *job.digest, job.size);
    }
  }
};

CopyDigests::CopyDigests() : shared_(std::make_unique<Shared>()) {}

CopyDigests::~CopyDigests() {
  try {
    Drain();
  } catch (...) {
    // Only the site's own failure (no memory) can end up here.
  }
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->work.notify_one();
  if (shared_->worker.joinable()) shared_->worker.join();
}

void CopyDigests::Add(Fd source, std::uint64_t size, std::filesystem::path host) {
  shared_->gathering.push_back({std::move(source), size, std::move(host), std::nullopt});
  if (shared_->gathering.size() >= kBatch) shared_->Hand(false);
}

void CopyDigests::Drain() { shared_->Hand(true); }

}  // namespace tvk::platform
