/*
 * Finds a short key between two neighbours by walking their digits from the left. Between checks
 * order and form first, because Midpoint relies on both; Midpoint then drops shared digits and
 * recurses until there is room for one more.
 */
#include "state/order_key.h"

#include <stdexcept>

namespace tovanel {
namespace {

constexpr std::string_view kDigits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 62;

int IndexOf(char c) {
  std::size_t i = kDigits.find(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

bool WellFormed(std::string_view key) {
  if (key.empty() || key.back() == '0') return false;
  for (char c : key) {
    if (IndexOf(c) < 0) return false;
  }
  return true;
}

// `a` may be empty (the start); `b` absent is the open end.
std::string Midpoint(std::string_view a, std::optional<std::string_view> b) {
  // `a` counts as padded with zeros: for "" and "0V" the shared "0" is set aside, "" and "V" give
  // "U", and the result is "0U". A digit of `b` is always left over, as `b` is above `a` and does
  // not end in '0'.
  if (b) {
    std::size_t n = 0;
    while (n < b->size() && (n < a.size() ? a[n] : '0') == (*b)[n]) ++n;
    if (n > 0) {
      std::string_view rest_a = n < a.size() ? a.substr(n) : std::string_view();
      return std::string(b->substr(0, n)) + Midpoint(rest_a, b->substr(n));
    }
  }
  int low = a.empty() ? 0 : IndexOf(a[0]);
  int high = b ? IndexOf((*b)[0]) : kBase;
  if (high - low > 1) {
    // Beside an open end, step rather than halve: halving runs out of
    // single digits after six appends, stepping after thirty.
    if (!b && !a.empty()) return std::string(1, kDigits[low + 1]);
    // `high` is at least 2 here, so the digit is never '0'.
    if (a.empty() && b) return std::string(1, kDigits[high - 1]);
    return std::string(1, kDigits[(low + high + 1) / 2]);
  }
  // The first digits are neighbours, so the first digit of `b` alone fits: "U" and "VA" give "V".
  if (b && b->size() > 1) return std::string(1, (*b)[0]);
  std::string_view rest_a = a.empty() ? std::string_view() : a.substr(1);
  // Keeps the low digit and goes above the rest of `a`: "A" and "B" give "AV".
  return std::string(1, kDigits[low]) + Midpoint(rest_a, std::nullopt);
}

}  // namespace

std::string Between(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  bool ordered = !(a && b) || *a < *b;
  if (!ordered || (a && !WellFormed(*a)) || (b && !WellFormed(*b))) {
    throw std::invalid_argument("No order key sorts between " + a.value_or("null") + " and " +
                                b.value_or("null"));
  }
  if (b) return Midpoint(a.value_or(""), std::string_view(*b));
  return Midpoint(a.value_or(""), std::nullopt);
}

}  // namespace tovanel
