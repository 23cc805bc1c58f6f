/*
 * Checks which addresses OpenerAllows lets through. The scheme alone does not decide: "https:" and
 * "mailto:" fail with nothing behind them, and a space or newline fails an otherwise good address.
 */
#include "opener.h"

#include <gtest/gtest.h>

namespace tovanel::shell {
namespace {

TEST(OpenerAllowsTest, WebMailAndPhoneAddressesOnly) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://tovanel.app/help", true},
      {"HTTP://example.org", true},
      {"mailto:someone@example.org", true},
      {"tel:+15551234", true},
      {"https:", false},
      {"https:/x", false},
      {"mailto:", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"tovanel://localhost/", false},
      {"probe://localhost/x", false},
      {"smb://host/share", false},
      {"/relative/path", false},
      {"", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n", false},
  };
  // Printing the address tells which row failed, since all rows share one test.
  for (const auto& [url, allowed] : cases) EXPECT_EQ(OpenerAllows(url), allowed) << url;
}

}  // namespace
}  // namespace tovanel::shell
