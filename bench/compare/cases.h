// The side-by-side comparison: every job is measured on the same subjects (the
// generated picture and the sample photographs) by the library, through its
// exports, and by each peer library found at build time, one thread each.
//
// A case is "<job>/<impl>". impl is "ours" for the library's export (with a
// suffix for another way of calling it: "ours.buffer", "ours.pixel"), "plain"
// for the floor loops, or the peer's name ("opencv", "opencv.fresh", "vips",
// "magick"); its note says what the implementation does, and how far it is from
// the library's job when it is only an approximate equivalent. A case makes its
// inputs once and hands back its call, which the program times alternately with
// the call it is compared with.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/bench_image.h"

namespace rxbench {

// A block the library or a case made, freed with its owner.
class Block {
 public:
  explicit Block(HGLOBAL handle) : handle_(handle) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  HGLOBAL get() const { return handle_; }

 private:
  HGLOBAL handle_;
};

// One picture and what the cases derive from it. Derived inputs are kept only
// while one measurement runs, so at most the inputs of the cases measured side
// by side are held at a time.
class Subject {
 public:
  Subject(std::string name, Picture colour);

  const std::string& name() const { return name_; }
  const Picture& colour() const { return colour_; }
  const Picture& grey() const { return grey_; }
  double pixels() const { return colour_.pixels(); }
  // The picture as a 24-bit DIB, and its grey version as an 8-bit DIB with a
  // grey-ramp palette; made once, kept for the subject's life.
  HGLOBAL Dib24();
  HGLOBAL Dib8();

  // Kept inputs live from one measurement's start to the next; each case keeps
  // its values under its own scope ("job/impl"), so that two cases measured
  // side by side never pick up each other's values by key.
  void BeginMeasurement() { kept_.clear(); }
  void SetScope(std::string scope) { scope_ = std::move(scope); }
  // The value stored under `key` in the current scope, made by `make()` at first use.
  template <class T, class Make>
  T& Keep(const std::string& key, Make make) {
    auto& slot = kept_[scope_ + ":" + key];
    if (!slot) slot = std::make_shared<T>(make());
    return *static_cast<T*>(slot.get());
  }

 private:
  std::string name_;
  Picture colour_;
  Picture grey_;
  std::unique_ptr<Block> dib24_, dib8_;
  std::string scope_;
  std::map<std::string, std::shared_ptr<void>> kept_;
};

// One call of an implementation on a subject, with its inputs made beforehand;
// false when the call failed.
using Call = std::function<bool()>;
// Makes a case's inputs on a subject (outside any timing) and returns its call.
using CaseBody = std::function<Call(Subject&)>;

struct Case {
  std::string job;
  std::string impl;
  std::string note;
  CaseBody body;
};

// Every case of every source file, in registration order.
std::vector<Case>& AllCases();

// Adds cases at static initialisation: each source file (ours, the floor, one
// per peer) holds one of these, so a peer that is not built adds nothing.
struct AddCases {
  AddCases(std::initializer_list<Case> cases);
  explicit AddCases(std::vector<Case> cases);
};

// The call of an export that returns a new block: call, check, free.
template <class Make>
Call BlockCall(Make make) {
  return [make]() mutable {
    HGLOBAL result = make();
    if (result == nullptr) return false;
    GlobalFree(result);
    return true;
  };
}

}  // namespace rxbench

namespace rxbench {

// A peer library: its name, and what it needs done once before its first case
// runs (its start-up and its thread limit), which returns its version for the
// report.
struct Peer {
  std::string name;
  std::function<std::string(const char* argv0)> start;
};
std::vector<Peer>& AllPeers();
struct AddPeer {
  explicit AddPeer(Peer peer);
};

}  // namespace rxbench
