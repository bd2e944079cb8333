// What the files of the results frame share: the result types in their
// order, text comparison, and the scope that ends tree updates.
#pragma once

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "Bramblecast.GUI.ResultsFrame.h"

namespace ResultsFrameDetail {

// A text formatted as printf formats it.
__attribute__((format(printf, 1, 2))) inline std::string Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n), '\0');
  va_start(args, format);
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

inline constexpr TResultType AllTypes[] = {TResultType::Error,  TResultType::Failed,  TResultType::Warning,
                                    TResultType::Passed, TResultType::Skipped, TResultType::Running};
static_assert(std::size(AllTypes) == ResultTypeCount);

inline bool HasMessageType(TResultType t) {
  return t == TResultType::Error || t == TResultType::Failed || t == TResultType::Warning;
}

// Removes leading and trailing blanks and control characters.
inline std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Splits at every "."; empty segments stay, an empty text gives none.
inline std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    segments.emplace_back(path, start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return segments;
}

// Ordering without regard to the case of ASCII letters.
inline int32_t CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// CompareText of A1 + "." + A2 and B1 + "." + B2, without building them.
inline int32_t CompareJoined(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2) {
  auto at = [](std::string_view x, std::string_view y, size_t i) -> int {
    unsigned char c = i < x.size() ? x[i] : i == x.size() ? '.' : y[i - x.size() - 1];
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  };
  const size_t na = a1.size() + 1 + a2.size(), nb = b1.size() + 1 + b2.size();
  for (size_t i = 0; i < std::min(na, nb); ++i) {
    int x = at(a1, a2, i), y = at(b1, b2, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : na < nb ? -1 : 1;
}

// Sets a flag for a scope and clears it when the scope ends, also on an
// exception.
struct TFlagScope {
  bool& Flag;
  explicit TFlagScope(bool& flag) : Flag(flag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;
};

inline int32_t CompareDuration(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Ends the updates of the given trees in order when the scope ends, also on
// an exception.
class TUpdateScope {
 public:
  explicit TUpdateScope(std::initializer_list<TBaseVirtualTree*> trees) {
    for (TBaseVirtualTree* t : trees) {
      t->BeginUpdate();
      trees_[count_++] = t;
    }
  }
  ~TUpdateScope() {
    for (size_t i = 0; i < count_; ++i) trees_[i]->EndUpdate();
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  std::array<TBaseVirtualTree*, 2> trees_{};
  size_t count_ = 0;
};

// Visits the nodes of Tree in the order they lie in memory: each one for
// which Wanted holds a few nodes after asking for the memory at Address(node)
// (what Visit reads apart from the node, such as its texts), the others at
// once through Others.
template <class Wanted, class Address, class Visit, class Others>
void ForEachNodeFetchingAhead(const TBaseVirtualTree& tree, Wanted&& wanted, Address&& address, Visit&& visit,
                              Others&& others) {
  constexpr size_t Delay = 8;
  std::array<PVirtualNode, Delay> waiting{};
  size_t met = 0;
  tree.ForEachNodeUnordered([&](PVirtualNode n) {
    if (!wanted(n)) {
      others(n);
      return;
    }
    __builtin_prefetch(address(n));
    PVirtualNode& slot = waiting[met++ % Delay];
    if (slot) visit(slot);
    slot = n;
  });
  for (size_t i = 0; i < Delay; ++i)
    if (PVirtualNode n = waiting[(met + i) % Delay]) visit(n);
}

}  // namespace ResultsFrameDetail
