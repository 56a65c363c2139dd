/*
 * Runs one command over many files on several threads and folds the outcomes into one summary and
 * exit code. Output names are worked out first, clashes are marked as failed, and the options are
 * checked once before any file is touched. The threads, the calling one included, then claim files
 * from an atomic counter and record each outcome under a single lock, which also covers the
 * progress bar and messages. A signal stops both the claiming of new files and the file work under
 * way. After all threads are joined, the results are counted in input order.
 */
#include "commands/batch.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "cli/interrupt.h"
#include "commands/progress_bar.h"
#include "image_io/io_progress.h"
#include "system/file_system.h"

namespace rastello {

namespace {

// A file still at kNotStarted at the end was never run because of a signal; the summary counts it
// with kInterrupted as not done.
enum class Result { kNotStarted, kDone, kFailed, kSkipped, kInterrupted };

// Asks the file work of one thread to stop once a signal has arrived.
class StopOnSignal : public IoObserver {
 public:
  bool Progress(std::string_view, double) override { return PendingSignal() == 0; }
};

// The extension of a name (with its dot), or "" when there is none.
std::string DottedExtension(const std::string& name) {
  // "a.tar.gz" gives ".gz"; a name whose only dot comes first, such as ".profile", has no
  // extension.
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

// The counters change only with the lock held. drawing is set before the threads start and only
// read after that.
struct Shared {
  std::mutex lock;
  size_t finished = 0;
  size_t failed = 0;
  size_t skipped = 0;
  bool drawing = false;
};

}  // namespace

// "in/cat.png" with folder "out" and suffix "-grey" gives "out/cat-grey.png"; with "-grey.bmp" it
// gives "out/cat-grey.bmp". An empty folder adds no slash, so the name stays relative to the
// current directory.
std::string BatchOutputName(const std::string& input, const std::string& outDir,
                            const std::string& suffix) {
  std::string base = sys::FileNameOf(input);
  std::string ext = DottedExtension(base);
  std::string stem = base.substr(0, base.size() - ext.size());
  // A dot anywhere in the suffix counts as an extension, and the input's own is then dropped.
  bool suffixHasExtension = suffix.find('.') != std::string::npos;
  std::string folder = outDir.empty() || outDir.back() == '/' ? outDir : outDir + "/";
  if (suffixHasExtension) return folder + stem + suffix;
  return folder + stem + suffix + ext;
}

int RunBatch(const BatchRequest& request, const Context& context) {
  const std::string name(request.command->name);
  const size_t count = request.inputs.size();
  std::vector<std::string> outputs(count);
  std::vector<Result> results(count, Result::kNotStarted);
  std::vector<int> codes(count, 0);
  std::vector<std::string> messages(count);
  for (size_t i = 0; i < count; ++i)
    outputs[i] = BatchOutputName(request.inputs[i], request.outDir, request.suffix);

  // Two inputs with one output name: the later ones fail before anything runs.
  std::map<std::string, size_t> firstWithOutput;
  for (size_t i = 0; i < count; ++i) {
    // emplace keeps an existing entry and returns it, so it->second is the first input with this
    // output name; that one still runs.
    auto [it, fresh] = firstWithOutput.emplace(outputs[i], i);
    if (!fresh) {
      results[i] = Result::kFailed;
      codes[i] = 2;
      messages[i] = "rastello " + name + ": " + request.inputs[i] + ": its output " + outputs[i] +
                    " is also the output of " + request.inputs[it->second];
    }
  }

  // The command's options are the same for every file: checked once, before any
  // file is started, so that a bad value is one message (and exit 2), not one a file.
  {
    Context check;
    check.quiet = true;
    check.optionsOnly = true;
    // Needs at least one input. An exception from this check is not caught here and ends the batch
    // before any thread exists.
    std::vector<std::string> args{request.inputs[0], outputs[0]};
    args.insert(args.end(), request.options.begin(), request.options.end());
    request.command->run(args, check);
  }

  Shared shared;
  shared.drawing = context.progress;
  auto report = [&](size_t i) {
    // Called with the lock held.
    if (results[i] == Result::kFailed) ++shared.failed;
    if (results[i] == Result::kSkipped) ++shared.skipped;
    ++shared.finished;
    if (results[i] == Result::kFailed) {
      // Clears the bar so the message starts on a clean line; the bar is drawn again below it.
      if (shared.drawing) ClearBar();
      std::fprintf(stderr, "%s\n", messages[i].c_str());
    } else if (results[i] == Result::kDone && !context.quiet && !context.progress) {
      std::printf("wrote %s\n", outputs[i].c_str());
      std::fflush(stdout);
    }
    // Percentages round down: 3 of 8 files shows 37.
    if (shared.drawing)
      DrawBar(
          name + ": " + std::to_string(shared.finished) + "/" + std::to_string(count) + " files",
          int(shared.finished * 100 / count),
          shared.failed ? "  " + std::to_string(shared.failed) + " failed" : "");
  };
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    for (size_t i = 0; i < count; ++i)
      if (results[i] == Result::kFailed) report(i);
  }

  // progress and cancellable stay false, so files running side by side draw no bars of their own;
  // signals reach them through the observer instead.
  Context perFile;
  perFile.quiet = true;  // the batch says what was written
  perFile.inPlace = context.inPlace;

  std::atomic<size_t> next{0};
  auto work = [&] {
    StopOnSignal observer;
    ScopedIoObserver scope(&observer);
    for (;;) {
      // Each index goes to exactly one thread, so the slot can be read below without the lock.
      size_t i = next.fetch_add(1);
      if (i >= count) return;
      if (results[i] != Result::kNotStarted) continue;
      if (PendingSignal()) return;
      Result result = Result::kDone;
      int code = 0;
      std::string message;
      std::vector<std::string> args{request.inputs[i], outputs[i]};
      args.insert(args.end(), request.options.begin(), request.options.end());
      // Nothing may escape this block: an exception leaving a thread's function would end the
      // whole program.
      try {
        if (!request.overwrite && sys::Exists(outputs[i])) {
          result = Result::kSkipped;
        } else {
          code = request.command->run(args, perFile);
          if (code != 0) result = Result::kFailed;
        }
      } catch (...) {
        code = DescribeCurrentException(name, &message);
        if (code < 0) {
          result = Result::kInterrupted;
        } else {
          result = Result::kFailed;
          message = request.inputs[i] + ": " + message;
        }
      }
      // Taken only after the file's work, so the threads wait for each other just to record and
      // report.
      std::lock_guard<std::mutex> hold(shared.lock);
      results[i] = result;
      codes[i] = code;
      messages[i] = message;
      if (result != Result::kInterrupted) report(i);
    }
  };

  unsigned jobs = request.jobs ? request.jobs : sys::ProcessorCount();
  // Three files with eight jobs asked for use three threads: two new ones and the calling one.
  if (jobs > count) jobs = unsigned(count);
  std::vector<std::thread> threads;
  try {
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones that started share the work.
  }
  work();
  // After the joins no other thread is left, so the results are read without the lock.
  for (auto& t : threads) t.join();
  if (shared.drawing) ClearBar();

  size_t done = 0, failed = 0, skipped = 0, notDone = 0;
  int firstFailure = 0;
  for (size_t i = 0; i < count; ++i) {
    switch (results[i]) {
      case Result::kDone:
        ++done;
        break;
      case Result::kFailed:
        ++failed;
        // First in input order, not in time; a failure without a code counts as 1.
        if (!firstFailure) firstFailure = codes[i] ? codes[i] : 1;
        break;
      case Result::kSkipped:
        ++skipped;
        break;
      default:
        ++notDone;
        break;
    }
  }
  if (!context.quiet || failed || notDone) {
    std::fprintf(stderr, "%s: %zu done, %zu failed, %zu skipped (output exists)", name.c_str(),
                 done, failed, skipped);
    if (notDone) std::fprintf(stderr, ", %zu not done (interrupted)", notDone);
    std::fprintf(stderr, "\n");
  }
  // Stopped before every file was done; a signal after the last one changes nothing.
  if (int sig = PendingSignal(); sig && notDone) return ExitCodeForSignal(sig);
  // Skipped files do not count as failures, so a batch that only skipped returns 0.
  return firstFailure;
}

}  // namespace rastello
