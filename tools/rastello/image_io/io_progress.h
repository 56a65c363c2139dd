// How far a decoder or encoder has got, and whether it must stop: the readers and
// writers report between rows to an observer of the calling thread (the tool's
// progress bar and its signal handling), so that a long decode or encode shows
// progress and can be interrupted like the operation itself.
#pragma once

#include <stdexcept>
#include <string_view>

namespace rastello {

class IoObserver {
 public:
  virtual ~IoObserver() = default;
  // `phase` names the step ("decoding", "encoding"); `fraction` runs from 0 to 1.
  // Returns false when the work must stop.
  virtual bool Progress(std::string_view phase, double fraction) = 0;
};

// Installs this thread's observer (nullptr: none) and returns the previous one.
IoObserver* SetIoObserver(IoObserver* observer);

// Thrown out of a reader or writer whose observer asked it to stop.
struct Interrupted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Called by the codecs between rows; throws Interrupted when the observer says stop.
void ReportIoProgress(std::string_view phase, double fraction);

// Installs an observer for the lifetime of a scope.
class ScopedIoObserver {
 public:
  explicit ScopedIoObserver(IoObserver* observer) : previous_(SetIoObserver(observer)) {}
  ScopedIoObserver(const ScopedIoObserver&) = delete;
  ScopedIoObserver& operator=(const ScopedIoObserver&) = delete;
  ~ScopedIoObserver() { SetIoObserver(previous_); }

 private:
  IoObserver* previous_;
};

}  // namespace rastello
