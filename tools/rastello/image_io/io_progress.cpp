#include "image_io/io_progress.h"

namespace rastello {

namespace {
// Per thread, so that several files can be decoded at once, each with its own observer.
thread_local IoObserver* current_observer = nullptr;
}  // namespace

IoObserver* SetIoObserver(IoObserver* observer) {
  IoObserver* previous = current_observer;
  current_observer = observer;
  return previous;
}

void ReportIoProgress(std::string_view phase, double fraction) {
  if (current_observer && !current_observer->Progress(phase, fraction))
    throw Interrupted("interrupted");
}

}  // namespace rastello
