#include "entry_staging.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "archive_entry_rules.h"
#include "entry_unpack.h"
#include "platform/platform.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kTickPeriod{50};

// What the workers share: the lines still to take, the stop flag and what
// each line came to.
struct Work {
  Work(const PackageIndex& package_index, const std::vector<std::size_t>& positions,
       ArchiveBytes& bytes, const fs::path& staging_folder, bool last_ends_archive,
       std::atomic<std::uint64_t>& count)
      : index(package_index),
        lines(positions),
        source(bytes),
        folder(staging_folder),
        ends_archive(last_ends_archive),
        staged(count),
        results(positions.size()) {}

  const PackageIndex& index;
  const std::vector<std::size_t>& lines;
  ArchiveBytes& source;
  const fs::path& folder;
  const bool ends_archive;
  std::atomic<std::uint64_t>& staged;

  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  // One per line; only the worker that took the line writes it, and only
  // the caller reads it once every worker is done. Empty: never taken.
  std::vector<std::optional<EntryUnpacked>> results;

  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = 0;  // guarded by mutex
  std::string broken;    // guarded by mutex: what stopped a worker that threw

  void halt() {
    stop.store(true, std::memory_order_relaxed);
    source.wake();
  }
};

void take_lines(Work& work) {
  EntryUnpacker unpacker;
  while (!work.stop.load(std::memory_order_relaxed)) {
    const std::size_t i = work.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= work.lines.size())
      return;
    const IndexEntry& line = work.index.entries.at(work.lines[i]);
    const bool last = work.ends_archive && i + 1 == work.lines.size();
    EntryUnpacked result = unpacker.unpack(line, work.source, work.folder, last, work.stop);
    const bool staged = result.end == EntryUnpacked::End::kStaged;
    work.results[i] = std::move(result);
    if (!staged) {
      work.halt();
      return;
    }
    work.staged.fetch_add(1, std::memory_order_relaxed);
  }
}

// A worker that cannot go on (an allocation that failed, say) stops the
// staging; the program goes on.
void run_worker(Work& work) {
  std::string broken;
  try {
    take_lines(work);
  } catch (const std::exception& failure) {
    broken = std::string("the staging stopped: ") + failure.what();
  } catch (...) {
    broken = "the staging stopped";
  }
  if (!broken.empty())
    work.halt();
  {
    const std::lock_guard<std::mutex> lock(work.mutex);
    if (!broken.empty() && work.broken.empty())
      work.broken = std::move(broken);
    --work.running;
  }
  work.finished.notify_all();
}

// The workers' threads, stopped and joined on every way out.
class Workers {
 public:
  explicit Workers(Work& work) : work_(work) {}
  ~Workers() {
    work_.halt();
    for (std::thread& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // As many as the system lets it start, up to `count`.
  std::size_t start(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      {
        const std::lock_guard<std::mutex> lock(work_.mutex);
        ++work_.running;
      }
      try {
        threads_.emplace_back(run_worker, std::ref(work_));
      } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(work_.mutex);
        --work_.running;
        break;
      }
    }
    return threads_.size();
  }

  void wait(const std::function<void(std::uint64_t)>& tick) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(work_.mutex);
        if (work_.finished.wait_for(lock, kTickPeriod, [this] { return work_.running == 0; }))
          return;
      }
      if (tick)
        tick(work_.staged.load(std::memory_order_relaxed));
    }
  }

 private:
  Work& work_;
  std::vector<std::thread> threads_;
};

IndexedStaging ended(IndexedStaging::End end, std::string fault) {
  IndexedStaging result;
  result.end = end;
  result.fault = std::move(fault);
  return result;
}

// The earliest line that failed decides; a line that stopped only because
// another failed says nothing.
IndexedStaging outcome(Work& work) {
  if (!work.broken.empty())
    return ended(IndexedStaging::End::kBroken, work.broken);
  for (const std::optional<EntryUnpacked>& result : work.results) {
    if (!result || result->end == EntryUnpacked::End::kStopped ||
        result->end == EntryUnpacked::End::kStaged) {
      continue;
    }
    return ended(result->end == EntryUnpacked::End::kDiffers ? IndexedStaging::End::kDiffers
                                                             : IndexedStaging::End::kFailed,
                 result->fault);
  }
  Staged staged;
  for (std::size_t i = 0; i < work.lines.size(); ++i) {
    std::optional<EntryUnpacked>& result = work.results[i];
    if (!result || result->end != EntryUnpacked::End::kStaged)
      return ended(IndexedStaging::End::kFailed, "the staging stopped before its end");
    const IndexEntry& line = work.index.entries[work.lines[i]];
    if (!line.is_folder() && is_installed_version_entry(line.name)) {
      staged.version = std::move(result->version);
    } else {
      staged.entries.push_back(
          {util::utf8_path(staged_path(line.name)),
           line.is_folder() ? StagedEntry::Kind::kFolder : StagedEntry::Kind::kFile});
    }
  }
  IndexedStaging result = ended(IndexedStaging::End::kStaged, {});
  result.staged = std::move(staged);
  return result;
}

}  // namespace

unsigned staging_workers() {
  // The processors the process may use, not all the machine has: a launcher
  // held to two cores gains nothing from sixteen workers taking turns.
  return std::clamp(platform::usable_processors(), 1u, kMaxStagingWorkers);
}

std::vector<std::size_t> every_line(const PackageIndex& index) {
  std::vector<std::size_t> lines(index.entries.size());
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = i;
  return lines;
}

IndexedStaging stage_indexed(const PackageIndex& index, const std::vector<std::size_t>& lines,
                             ArchiveBytes& source, const fs::path& folder, bool ends_archive,
                             const StagingOptions& options) {
  if (lines.empty())
    return ended(IndexedStaging::End::kFailed, "no entry to stage");
  std::atomic<std::uint64_t> own_count{0};
  Work work(index, lines, source, folder, ends_archive,
            options.staged != nullptr ? *options.staged : own_count);
  const unsigned wanted = options.workers != 0 ? options.workers : staging_workers();
  const auto count = static_cast<unsigned>(std::min<std::size_t>(wanted, lines.size()));
  {
    Workers workers(work);
    if (workers.start(count) == 0) {
      {
        const std::lock_guard<std::mutex> lock(work.mutex);
        ++work.running;
      }
      run_worker(work);  // here, as no thread could be started
    }
    workers.wait(options.tick);
  }
  return outcome(work);
}

}  // namespace launcher
