#include "commands/progress_bar.h"

namespace rastello {

// Progress is drawn only where the platform lets a host watch the progress bar;
// until then operations run silently.
ProgressSession::ProgressSession(const Context& context, std::string label)
    : label_(std::move(label)) {
  (void)context;
}

ProgressSession::~ProgressSession() = default;

bool ProgressSession::cancelled() const { return false; }

}  // namespace rastello
