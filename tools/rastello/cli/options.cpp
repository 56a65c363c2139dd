/*
 * Sorts a command's arguments into flags, options with values and positionals, and converts the
 * values when the command asks for them. The constructor checks only that names are known and
 * values present; syntax and range are checked by the typed getters, so a bad number goes
 * unnoticed until it is requested. A missing option yields the caller's fallback, unchecked, or an
 * empty list from IntegerList. Bad input raises UsageError.
 */
#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace rastello {

Options::Options(const std::vector<std::string>& args, const std::set<std::string>& valued,
                 const std::set<std::string>& flags) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "-" and a bare "--" are too short to be options and count as positionals, as does anything
    // with a single dash.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a.substr(2), value;
      bool inlineValue = false;
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        inlineValue = true;
      }
      if (flags.count(name)) {
        if (inlineValue) throw UsageError("--" + name + " takes no value");
        flags_.insert(name);
      } else if (valued.count(name)) {
        if (!inlineValue) {
          if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
          // The next argument is taken whatever it looks like, so "-5" works as a value.
          value = args[++i];
        }
        values_[name] = value;
      } else {
        throw UsageError("unknown option --" + name);
      }
    } else {
      positional_.push_back(a);
    }
  }
}

void Options::ExpectPositional(size_t min, size_t max, const std::string& what) const {
  if (positional_.size() < min || positional_.size() > max)
    throw UsageError("expected " + what);
}

bool Options::Has(const std::string& name) const {
  return flags_.count(name) != 0 || values_.count(name) != 0;
}

std::string Options::Text(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

// strtoll reports overflow only through errno, which is therefore cleared first. It stops at the
// first character it cannot use, so "80x" is caught by *end, while empty text would pass as 0 and
// needs its own test.
int64_t ParseInteger(const std::string& text, const std::string& what, int64_t low, int64_t high) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0)
    throw UsageError(what + " must be a whole number, not '" + text + "'");
  if (v < low || v > high)
    throw UsageError(what + " must be between " + std::to_string(low) + " and " +
                     std::to_string(high) + ", not " + text);
  return v;
}

int64_t Options::Integer(const std::string& name, int64_t fallback, int64_t low,
                         int64_t high) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  return ParseInteger(it->second, "--" + name, low, high);
}

double Options::Number(const std::string& name, double fallback, double low, double high) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(it->second.c_str(), &end);
  // The range test is written as a negation so that "nan", which strtod accepts, is rejected too:
  // every comparison with it is false.
  if (it->second.empty() || *end != '\0' || errno != 0 || !(v >= low && v <= high))
    throw UsageError("--" + name + " must be a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + it->second + "'");
  return v;
}

size_t Options::Choice(const std::string& name, const std::vector<std::string>& choices,
                       size_t fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  std::string v = it->second;
  // Only the typed value is lowered, so the entries of choices must be lower case to match. The
  // error message quotes the original spelling.
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == v) return i;
  std::string list;
  for (const auto& c : choices) list += (list.empty() ? "" : ", ") + c;
  throw UsageError("--" + name + " must be one of " + list + ", not '" + it->second + "'");
}

std::vector<int64_t> Options::IntegerList(const std::string& name, int64_t low,
                                          int64_t high) const {
  std::vector<int64_t> out;
  auto it = values_.find(name);
  if (it == values_.end()) return out;
  std::string item;
  // Runs one step past the end and treats that as a comma, so the last item is stored like the
  // others: "1, 2" gives 1 and 2. An empty item, as in "1,,2", fails in ParseInteger.
  for (size_t i = 0; i <= it->second.size(); ++i) {
    char c = i < it->second.size() ? it->second[i] : ',';
    if (c == ',') {
      out.push_back(ParseInteger(item, "each value of --" + name, low, high));
      item.clear();
    } else if (c != ' ') {
      item += c;
    }
  }
  return out;
}

}  // namespace rastello
