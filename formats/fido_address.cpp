/*
 * Decides whether a text is a FidoNet address in one pass from left to right. read_number and
 * expect share the position at and move it past what they accept, so they must be called in the
 * order of the address's parts. What follows the numbers must be empty or a domain.
 */
#include "formats/fido_address.h"

#include <cctype>

namespace vostrel::formats {

namespace {

constexpr size_t kMaxDigits = 5;
constexpr size_t kMaxDomainName = 8;

// Reads the decimal digits at text[at] into out, at left after them: false
// when there are none or more than five.
bool read_number(const Text& text, size_t& at, long& out) {
  const size_t start = at;
  out = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
    // Stops before a sixth digit is added, so out stays at 99,999 or less and cannot overflow.
    // Leading zeros count as digits.
    if (at - start == kMaxDigits) return false;
    out = out * 10 + (text[at] - '0');
    ++at;
  }
  return at > start;
}

bool expect(const Text& text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

bool domain_byte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

bool is_domain(const Text& domain) {
  if (domain.empty() || domain.front() == '.') return false;
  for (char c : domain) {
    if (!domain_byte(c)) return false;
  }
  // In "fidonet.org" the first dot is at 8, just within the limit; what follows it may have any
  // length.
  return domain.find('.') == Text::npos ? domain.size() <= kMaxDomainName
                                        : domain.find('.') <= kMaxDomainName;
}

}  // namespace

bool is_fidonet_address(const Text& text) {
  size_t at = 0;
  long zone = 0, net = 0, node = 0, point = 0;
  if (!read_number(text, at, zone) || !expect(text, at, ':')) return false;
  if (!read_number(text, at, net) || !expect(text, at, '/')) return false;
  if (!read_number(text, at, node)) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!read_number(text, at, point)) return false;
  }
  // An absent point is still 0 here and passes.
  if (zone < 1 || zone > kFidoMaxAddressNumber || net > kFidoMaxAddressNumber ||
      node > kFidoMaxAddressNumber || point > kFidoMaxAddressNumber) {
    return false;
  }
  if (at == text.size()) return true;
  return text[at] == '@' && is_domain(text.substr(at + 1));
}

}  // namespace vostrel::formats
