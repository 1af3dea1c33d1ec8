#pragma once
// Whether a REPORT reply has the shape its code's definition gives
// (report_codes.h, where the letters are explained, and where every shape
// is checked to be well formed): the check the tests make of every
// builder's reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "link/message/report_codes.h"

// Whether the code's replies come compressed (their shape is of the
// inflated bytes).
constexpr bool replyCompressed(std::string_view shape) { return !shape.empty() && shape[0] == 'z'; }

namespace reply_shape_detail {

class Reader {
 public:
  Reader(std::string_view shape, std::string_view bytes) : s_(shape), bytes_(bytes) {}

  // Runs the items in [p, end); true when they fit.
  bool sequence(std::size_t p, std::size_t end) {
    while (p < end) {
      if (s_[p] == '?') {
        if (at_ == bytes_.size()) return true;
        ++p;
        continue;
      }
      const std::size_t next = itemEnd(s_, p);
      if (!item(p)) return false;
      p = next;
    }
    return true;
  }
  std::size_t at() const { return at_; }
  const std::string& fault() const { return fault_; }

 private:
  bool fail(const std::string& why) {
    if (fault_.empty()) fault_ = why + " at byte " + std::to_string(at_);
    return false;
  }
  bool take(std::size_t n) {
    if (bytes_.size() - at_ < n) return fail("the reply ends");
    at_ += n;
    return true;
  }
  bool field(char k) {
    switch (k) {
      case 't': {
        const std::size_t end = bytes_.find('\0', at_);
        if (end == std::string_view::npos) return fail("a text without its NUL");
        at_ = end + 1;
        return true;
      }
      case 'r': return take(8);
      case 'y': return take(1);
      case 'n': {
        if (!take(4)) return false;
        std::int32_t v;
        std::memcpy(&v, bytes_.data() + at_ - 4, 4);
        if (v < 0) return fail("a count below 0");
        counts_.push_back(v);
        return true;
      }
      default: return take(4);  // i, f
    }
  }
  // The item at p, with its repeat.
  bool item(std::size_t p) {
    char repeat = 0;
    if (s_[p] == '*' || s_[p] == '^' || s_[p] == '~') repeat = s_[p++];
    std::int64_t times = 1;
    if (s_[p] >= '0' && s_[p] <= '9') {
      times = 0;
      while (s_[p] >= '0' && s_[p] <= '9') times = times * 10 + (s_[p++] - '0');
    }
    if (repeat == '*' || repeat == '^') {
      const std::size_t back = repeat == '*' ? 1 : 2;
      if (counts_.size() < back) return fail("a repeat without its count");
      times = counts_[counts_.size() - back];
    }
    if (repeat == '~') {
      while (at_ < bytes_.size()) {
        const std::size_t before = at_;
        if (!atom(p)) return false;
        if (at_ == before) return fail("a repeat to the end that reads nothing");
      }
      return true;
    }
    for (std::int64_t i = 0; i < times; ++i)
      if (!atom(p)) return false;
    return true;
  }
  bool atom(std::size_t p) {
    if (isField(s_[p])) return field(s_[p]);
    const std::size_t end = itemEnd(s_, p) - 1;  // the closing bracket
    const std::size_t counts = counts_.size();
    if (s_[p] == '{') {
      const bool fits = sequence(p + 1, end);
      counts_.resize(counts);
      return fits;
    }
    // A list: its first field's kind is its end mark's.
    std::size_t q = p + 1;
    while (s_[q] >= '0' && s_[q] <= '9') ++q;
    for (;;) {
      if (s_[q] == 't') {
        if (at_ >= bytes_.size()) return fail("a list without its end mark");
        if (bytes_[at_] == '\0') return take(1);
      } else {
        if (bytes_.size() - at_ < 4) return fail("a list without its end mark");
        std::int32_t v;
        std::memcpy(&v, bytes_.data() + at_, 4);
        if (v == 0) return take(4);
      }
      const bool fits = sequence(p + 1, end);
      counts_.resize(counts);
      if (!fits) return false;
    }
  }

  std::string_view s_;
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::vector<std::int64_t> counts_;
  std::string fault_;
};

}  // namespace reply_shape_detail

// Empty when `reply` (inflated, for a compressed code) is exactly one reply
// of `shape`, every byte read; else what did not fit and where.
inline std::string replyShapeFault(std::string_view shape, std::string_view reply) {
  if (replyCompressed(shape)) shape.remove_prefix(1);
  std::string faults;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = shape.find('|', from);
    const std::string_view one = shape.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
    reply_shape_detail::Reader r(one, reply);
    if (r.sequence(0, one.size())) {
      if (r.at() == reply.size()) return {};
      faults += std::string(one) + ": " + std::to_string(reply.size() - r.at()) + " bytes left over at byte " +
                std::to_string(r.at()) + "; ";
    } else {
      faults += std::string(one) + ": " + r.fault() + "; ";
    }
    if (bar == std::string_view::npos) return faults;
    from = bar + 1;
  }
}
