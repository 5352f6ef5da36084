#pragma once
// What a quantitation acts on when it turns peaks into points and amounts
// is one of three answers: a value; none, for a reason the caller writes
// into the step (a flag) and the log (a note); or not known, when what it
// needed could not be read or stored (the run then fails with 0, a message
// naming the file, and both files as they were). No answer stands for
// another: the functions that give one return this type, which can be
// neither dropped nor read as a bool.
#include <utility>

namespace quant {

enum class Known { kValue, kNone, kNotKnown };

template <class T, class Why>
class [[nodiscard]] Answer {
 public:
  static Answer Of(T value) { return Answer(Known::kValue, std::move(value), Why{}); }
  static Answer None(Why why) { return Answer(Known::kNone, T{}, std::move(why)); }
  static Answer NotKnown() { return Answer(Known::kNotKnown, T{}, Why{}); }

  Known known() const { return known_; }
  // The value (kValue only).
  const T& value() const { return value_; }
  // Why there is none (kNone only).
  const Why& why() const { return why_; }

 private:
  Answer(Known k, T v, Why w) : known_(k), value_(std::move(v)), why_(std::move(w)) {}
  Known known_;
  T value_;
  Why why_;
};

}  // namespace quant
