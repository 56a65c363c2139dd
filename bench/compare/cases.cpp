/*
 * Derives each subject's grey picture and DIBs, and gathers the cases and peers that static
 * constructors register.
 */
#include "compare/cases.h"

namespace rxbench {

// Reads the member, since the parameter is already moved from; colour_ must stay declared before
// grey_.
Subject::Subject(std::string name, Picture colour)
    : name_(std::move(name)), colour_(std::move(colour)), grey_(GreyOf(colour_)) {}

HGLOBAL Subject::Dib24() {
  if (!dib24_) dib24_ = std::make_unique<Block>(MakeDib(colour_));
  return dib24_->get();
}

HGLOBAL Subject::Dib8() {
  if (!dib8_) dib8_ = std::make_unique<Block>(MakeDib(grey_));
  return dib8_->get();
}

std::vector<Case>& AllCases() {
  // Built on first call, so registration works whatever order source files initialise in.
  static std::vector<Case> cases;
  return cases;
}

AddCases::AddCases(std::initializer_list<Case> cases) {
  AllCases().insert(AllCases().end(), cases.begin(), cases.end());
}

AddCases::AddCases(std::vector<Case> cases) {
  // Moves each case, unlike the initializer_list overload, whose const elements must be copied.
  for (auto& c : cases) AllCases().push_back(std::move(c));
}

}  // namespace rxbench

namespace rxbench {

std::vector<Peer>& AllPeers() {
  static std::vector<Peer> peers;
  return peers;
}

AddPeer::AddPeer(Peer peer) { AllPeers().push_back(std::move(peer)); }

}  // namespace rxbench
