// Command-line options of a subcommand: positional arguments, `--name value`
// (or `--name=value`) options and `--flag` switches, with range-checked numbers
// and error messages a person can act on.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace rastello {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Options {
 public:
  // `valued`: options that take a value; `flags`: switches. Unknown options throw.
  Options(const std::vector<std::string>& args, const std::set<std::string>& valued,
          const std::set<std::string>& flags);

  const std::vector<std::string>& positional() const { return positional_; }
  // The positional arguments, exactly `count` of them (or between min and max).
  void ExpectPositional(size_t min, size_t max, const std::string& what) const;
  bool Has(const std::string& name) const;
  std::string Text(const std::string& name, const std::string& fallback) const;
  int64_t Integer(const std::string& name, int64_t fallback, int64_t low, int64_t high) const;
  double Number(const std::string& name, double fallback, double low, double high) const;
  // One of `choices` (case-insensitive); returns its index.
  size_t Choice(const std::string& name, const std::vector<std::string>& choices,
                size_t fallback) const;
  // A comma-separated list of integers, each within [low, high].
  std::vector<int64_t> IntegerList(const std::string& name, int64_t low, int64_t high) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
};

int64_t ParseInteger(const std::string& text, const std::string& what, int64_t low, int64_t high);

}  // namespace rastello
