#include "streamed_stage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "entry_staging.h"
#include "fixed_names.h"
#include "free_space.h"
#include "growing_part.h"
#include "package_room.h"
#include "staging_folder.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kTickPeriod{50};

}  // namespace

// What an attempt's thread found wrong with the body: read by the download's
// check, so that a body that differs from the index ends the download.
struct StageVerdict {
  std::atomic<bool> refused{false};
  std::mutex mutex;
  std::string fault;  // guarded by mutex; set before `refused`

  void refuse(std::string why) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      fault = std::move(why);
    }
    refused.store(true, std::memory_order_release);
  }
  std::optional<std::string> refusal() {
    if (!refused.load(std::memory_order_acquire))
      return std::nullopt;
    const std::lock_guard<std::mutex> lock(mutex);
    return fault;
  }
};

// One attempt's staging: its part, its thread and what the thread staged.
struct StreamedStage::Attempt {
  Attempt(std::string part_path, std::uint64_t expected_size,
          const FreeSpaceQuery& free_space_query, const PackageIndex& package_index)
      : part(std::make_shared<GrowingPart>(std::move(part_path), expected_size)),
        free_space(free_space_query),
        index(package_index) {}
  ~Attempt() {
    part->abandon();
    if (thread.joinable())
      thread.join();
  }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  const std::shared_ptr<GrowingPart> part;
  const FreeSpaceQuery& free_space;  // the stage's
  const PackageIndex& index;         // the stage's
  const std::shared_ptr<StageVerdict> verdict = std::make_shared<StageVerdict>();
  std::atomic<std::uint64_t> staged{0};

  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;  // guarded by mutex; `result` is the thread's until it is set
  std::optional<Staged> result;

  std::thread thread;  // last: it starts once everything above exists
};

namespace {

// Room for everything the index unpacks to and for the rest of the
// download, asked once before anything is staged: no entry can take more
// than its line, so nothing is left to ask later. Asked once the first bytes
// are there, when the answer has told the download's size.
bool room_for_all(StreamedStage::Attempt& attempt) {
  return !package_shortage(room_for_stream(attempt.index, attempt.part->still_to_come()),
                           attempt.free_space);
}

// An entry cut off with the download is the transfer's failure, not the
// body's: only what differs from the index, or what stopped a worker, is
// the verdict's.
std::optional<Staged> stage_stream(StreamedStage::Attempt& attempt) {
  const std::atomic<bool> never{false};
  if (attempt.part->wait_for(1, never) != ArchiveBytes::Got::kThere || !room_for_all(attempt))
    return std::nullopt;
  StagingOptions options;
  options.staged = &attempt.staged;
  IndexedStaging staging = stage_indexed(attempt.index, every_line(attempt.index), *attempt.part,
                                         kStagingFolder, true, options);
  if (staging.end == IndexedStaging::End::kDiffers || staging.end == IndexedStaging::End::kBroken)
    attempt.verdict->refuse(staging.fault);
  return std::move(staging.staged);
}

// A thread that cannot go on (an allocation that failed, say) ends its
// staging as failed; the program goes on.
std::optional<Staged> stage_stream_safely(StreamedStage::Attempt& attempt) {
  try {
    return stage_stream(attempt);
  } catch (const std::exception& failure) {
    attempt.verdict->refuse(std::string("the staging stopped: ") + failure.what());
  } catch (...) {
    attempt.verdict->refuse("the staging stopped");
  }
  return std::nullopt;
}

void run_attempt(StreamedStage::Attempt* attempt) {
  std::optional<Staged> result = stage_stream_safely(*attempt);
  attempt->part->done_reading();
  if (!result)
    discard_staging_folder();
  {
    const std::lock_guard<std::mutex> lock(attempt->mutex);
    attempt->result = std::move(result);
    attempt->finished = true;
  }
  attempt->ended.notify_all();
}

// Hands the body on to the inner check and to the reader of the part.
class StreamingCheck final : public BodyCheck {
 public:
  StreamingCheck(std::unique_ptr<BodyCheck> inner, std::shared_ptr<GrowingPart> part,
                 std::shared_ptr<StageVerdict> verdict, std::string part_path)
      : inner_(std::move(inner)),
        part_(std::move(part)),
        verdict_(std::move(verdict)),
        part_path_(std::move(part_path)) {}
  ~StreamingCheck() override {
    if (!approved_)
      part_->abandon();
  }
  StreamingCheck(const StreamingCheck&) = delete;
  StreamingCheck& operator=(const StreamingCheck&) = delete;

  Refusal expect_size(std::uint64_t whole_file_bytes) override {
    if (inner_) {
      if (Refusal refusal = inner_->expect_size(whole_file_bytes))
        return refusal;
    }
    part_->expect(whole_file_bytes);
    return std::nullopt;
  }

  Refusal accept(const char* data, std::size_t size) override {
    if (std::optional<std::string> fault = verdict_->refusal())
      return "the package differs from its index: " + *fault;
    if (Refusal refusal = inner_ ? inner_->accept(data, size) : Refusal())
      return refusal;
    offered_ += size;
    part_->offered(offered_);
    return std::nullopt;
  }

  Refusal approve() override {
    if (Refusal refusal = inner_ ? inner_->approve() : Refusal())
      return refusal;
    if (!inner_ && offered_ == 0)
      return "the body was empty";
    // A part that is not exactly what was offered cannot be trusted to the
    // reader; the download itself still stands.
    std::error_code error;
    if (fs::file_size(part_path_, error) != offered_ || error)
      return std::nullopt;
    approved_ = true;
    part_->complete();
    return std::nullopt;
  }

 private:
  std::unique_ptr<BodyCheck> inner_;
  std::shared_ptr<GrowingPart> part_;
  std::shared_ptr<StageVerdict> verdict_;
  std::string part_path_;
  std::uint64_t offered_ = 0;
  bool approved_ = false;
};

}  // namespace

StreamedStage::StreamedStage(std::string local_path, std::uint64_t expected_size,
                             FreeSpaceQuery free_space, const PackageIndex& index)
    : part_path_(std::move(local_path) + kPartialSuffix),
      expected_size_(expected_size),
      free_space_(std::move(free_space)),
      index_(index) {}

StreamedStage::~StreamedStage() {
  attempt_.reset();  // its thread joined before the folder goes
  discard_staging_folder();
}

std::unique_ptr<BodyCheck> StreamedStage::check_for(std::unique_ptr<BodyCheck> inner) {
  attempt_.reset();  // abandons the attempt before and joins its thread
  discard_staging_folder();
  std::error_code error;
  if (!fs::create_directory(kStagingFolder, error))
    return inner;
  attempt_ = std::make_unique<Attempt>(part_path_, expected_size_, free_space_, index_);
  attempt_->thread = std::thread(run_attempt, attempt_.get());
  return std::make_unique<StreamingCheck>(std::move(inner), attempt_->part, attempt_->verdict,
                                          part_path_);
}

std::optional<Staged> StreamedStage::finish(const std::function<void(std::uint64_t)>& tick) {
  if (!attempt_)
    return std::nullopt;
  Attempt& attempt = *attempt_;
  std::unique_lock<std::mutex> lock(attempt.mutex);
  while (!attempt.ended.wait_for(lock, kTickPeriod, [&attempt] { return attempt.finished; })) {
    if (tick)
      tick(staged_entries());
  }
  return std::move(attempt.result);
}

std::optional<std::string> StreamedStage::refusal() const {
  return attempt_ ? attempt_->verdict->refusal() : std::nullopt;
}

std::uint64_t StreamedStage::staged_entries() const {
  return attempt_ ? attempt_->staged.load(std::memory_order_relaxed) : 0;
}

}  // namespace launcher
