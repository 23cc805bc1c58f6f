/*
 * Follows a sign-in or setup link from a request to open URLs to the window that should show it,
 * with a fake platform in place of a real one. Tables test how a fragment is picked from a URL or
 * replaced in one. The delivery tests offer URLs to a SignInSlot, call Deliver and read what the
 * fake recorded. The slot keeps a sign-in link until there is a window, so it matters whether a
 * test creates the window before or after the offer. A setup link has no such wait: it loads at
 * once or not at all.
 */
#include "signin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovanel::shell {
namespace {

// A platform with one window whose address the test sets, recording where
// the window was sent.
class FakePlatform final : public Platform {
 public:
  void RegisterScheme(std::string_view, SchemeHandler) override {}
  void AddOpener(OpenPolicy) override {}
  void AddSecrets(std::unique_ptr<SecretStore>) override {}
  void OnOpenUrls(std::function<void(const std::vector<std::string>&)>) override {}
  // The callback is dropped, as are those given to OnOpenUrls and Run, so nothing fires by itself.
  // A test calls Deliver at the point where ready would come.
  void OnReady(std::function<void()>) override {}
  int Run(std::function<void()>) override { return 0; }
  void CreateWindow(const WindowOptions& window) override {
    label = window.label;
    address = window.url;
  }
  // The check for an empty label keeps a lookup of "" from matching before CreateWindow has run.
  bool HasWindow(std::string_view l) const override { return !label.empty() && l == label; }
  std::optional<std::string> Url(std::string_view l) const override {
    return HasWindow(l) ? address : std::nullopt;
  }
  // Records the URL and also moves the address, so a later Url call sees where the window now is.
  // Load does the same with its own list.
  void Navigate(std::string_view, std::string_view url) override {
    navigations.emplace_back(url);
    address = std::string(url);
  }
  void Load(std::string_view, std::string_view url) override {
    loads.emplace_back(url);
    address = std::string(url);
  }
  bool OpenExternal(std::string_view) override { return false; }
  void Evaluate(std::string_view, std::string) override {}

  std::string label;
  // Optional so that a test can have a window whose address cannot be read, which is a different
  // case from having no window.
  std::optional<std::string> address;
  // Kept apart from loads so that a test can tell a hash change in the open page from a fresh
  // load.
  std::vector<std::string> navigations;
  std::vector<std::string> loads;
};

// The label must not be empty, or HasWindow would never find the window.
WindowOptions Main(std::string url) { return {.label = "main", .url = std::move(url)}; }

// What the program does with a request to open URLs.
void OpenUrls(FakePlatform& platform, SignInSlot& slot, std::vector<std::string> urls) {
  slot.Offer(urls);
  // Deliver runs after every offer, window or not. Without a window the link has to stay in the
  // slot for a later call.
  Deliver(platform, slot);
}

TEST(SignInFragmentTest, TakesOnlyAbsoluteUrlsWhoseFragmentStartsSignin) {
  struct Case {
    std::string_view url;
    std::optional<std::string_view> fragment;
  };
  // The fragment runs from the first "#" to the end and comes back undecoded, so "%2B" stays as it
  // is. The key must open the fragment in lower case with its "=", though the value may be empty.
  // What stands before the "#" needs a scheme that starts with a letter and holds no space, which
  // rules out "1https" and "ht tps". A space or control character anywhere refuses the whole URL.
  const Case cases[] = {
      {"https://tovanel.app/#signin=123456&email=a%2Bb%40c.org", "signin=123456&email=a%2Bb%40c.org"},
      {"tovanel://localhost/#signin=", "signin="},
      {"https://tovanel.app/#signin=1#more", "signin=1#more"},  // the whole fragment
      {"https://tovanel.app/#signin", std::nullopt},            // no "="
      {"https://tovanel.app/", std::nullopt},                   // no fragment
      {"https://tovanel.app/#", std::nullopt},
      {"https://tovanel.app/#setup=abc", std::nullopt},
      {"https://tovanel.app/#/kjv/john/3?signin=1", std::nullopt},
      {"https://tovanel.app/?x=1#Signin=1", std::nullopt},
      {"#signin=1", std::nullopt},                              // not an address
      {"tovanel.app/#signin=1", std::nullopt},
      {"1https://x/#signin=1", std::nullopt},
      {"ht tps://x/#signin=1", std::nullopt},
      {"https://x/#signin=1 2", std::nullopt},                  // space
      {"https://x/#signin=1\n", std::nullopt},                  // control character
      {"https://x/#signin=1\x7f", std::nullopt},
      {"", std::nullopt},
      {":#signin=1", std::nullopt},
  };
  for (const auto& [url, fragment] : cases) EXPECT_EQ(SignInFragment(url), fragment) << url;
}

TEST(SetupFragmentTest, TakesAbsoluteUrlsWhoseFragmentHoldsSetupAndIsNoSignIn) {
  struct Case {
    std::string_view url;
    std::optional<std::string_view> fragment;
  };
  // Unlike "signin=", "setup=" may stand anywhere in the fragment, and the whole fragment is
  // answered, route included. A fragment that starts with "signin=" is refused even if it also
  // holds "setup=", so no link counts as both kinds.
  const Case cases[] = {
      {"https://tovanel.app/#setup=eyJ0IjoiczMifQ", "setup=eyJ0IjoiczMifQ"},
      {"tovanel://localhost/#setup=", "setup="},
      {"https://tovanel.app/#/kjv/john/1?setup=x", "/kjv/john/1?setup=x"},  // anywhere in it
      {"https://tovanel.app/#signin=1&setup=x", std::nullopt},             // a sign-in link
      {"https://tovanel.app/#setup", std::nullopt},
      {"https://tovanel.app/?setup=x", std::nullopt},                      // not in the fragment
      {"https://tovanel.app/#Setup=x", std::nullopt},
      {"https://tovanel.app/#story=s1.abc", std::nullopt},
      {"#setup=x", std::nullopt},
      {"tovanel.app/#setup=x", std::nullopt},
      {"https://x/#setup=a b", std::nullopt},
      {"https://x/#setup=a\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, fragment] : cases) EXPECT_EQ(SetupFragment(url), fragment) << url;
}

TEST(WithFragmentTest, ReplacesOrAddsTheFragment) {
  EXPECT_EQ(WithFragment("tovanel://localhost/#/kjv/john/3", "signin=1"), "tovanel://localhost/#signin=1");
  EXPECT_EQ(WithFragment("tovanel://localhost/", "signin=1"), "tovanel://localhost/#signin=1");
  // The cut is at the first "#" and the query before it stays. Cutting at the last one would leave
  // "#x" in the result.
  EXPECT_EQ(WithFragment("tovanel://localhost/?a=b#x#y", "signin=1"), "tovanel://localhost/?a=b#signin=1");
}

TEST(SignInDeliveryTest, OnlyTheFirstSignInLinkOfOneRequestCounts) {
  FakePlatform platform;
  platform.CreateWindow(Main("tovanel://localhost/#/kjv/john/1"));
  SignInSlot slot;
  OpenUrls(platform, slot,
           {"https://tovanel.app/#setup=x", "https://tovanel.app/#signin=first",
            "https://tovanel.app/#signin=second"});
  EXPECT_EQ(platform.navigations, std::vector<std::string>{"tovanel://localhost/#signin=first"});
  // The second link is not kept for later either: a further Deliver would have nothing to send.
  EXPECT_EQ(slot.Take(), std::nullopt);
}

TEST(SignInDeliveryTest, ALinkBeforeTheWindowWaitsForReady) {
  FakePlatform platform;
  SignInSlot slot;
  OpenUrls(platform, slot, {"https://tovanel.app/#signin=early"});
  EXPECT_TRUE(platform.navigations.empty());

  platform.CreateWindow(Main("tovanel://localhost/"));
  // The same slot still holds the link from before the window, and this call empties it.
  Deliver(platform, slot);  // ready
  EXPECT_EQ(platform.navigations, std::vector<std::string>{"tovanel://localhost/#signin=early"});
  Deliver(platform, slot);  // nothing is left to deliver twice
  EXPECT_EQ(platform.navigations.size(), 1u);
}

TEST(SignInDeliveryTest, ANewerLinkReplacesOneNotYetDelivered) {
  FakePlatform platform;
  SignInSlot slot;
  OpenUrls(platform, slot, {"https://tovanel.app/#signin=old"});
  OpenUrls(platform, slot, {"https://tovanel.app/#signin=new"});
  // A request without a usable sign-in link must leave the pending one alone. If it cleared the
  // slot, "new" would be lost before the window came.
  OpenUrls(platform, slot, {"https://tovanel.app/#signin", "https://tovanel.app/"});  // ignored
  platform.CreateWindow(Main("tovanel://localhost/#/kjv/john/1"));
  Deliver(platform, slot);
  EXPECT_EQ(platform.navigations, std::vector<std::string>{"tovanel://localhost/#signin=new"});
}

TEST(SignInDeliveryTest, ALinkAfterReadyGoesAtOnceToTheCurrentAddress) {
  FakePlatform platform;
  platform.CreateWindow(Main("tovanel://localhost/#/kjv/john/1"));
  SignInSlot slot;
  Deliver(platform, slot);  // ready, nothing pending
  EXPECT_TRUE(platform.navigations.empty());
  // Setting the address directly, as when the page moves by itself, records no navigation, so the
  // list checked below holds the delivery alone.
  platform.address = "tovanel://localhost/#/web/rom/8";
  OpenUrls(platform, slot, {"https://tovanel.app/#signin=now"});
  EXPECT_EQ(platform.navigations, std::vector<std::string>{"tovanel://localhost/#signin=now"});
}

TEST(SignInDeliveryTest, MalformedUrlsNavigateNowhere) {
  FakePlatform platform;
  platform.CreateWindow(Main("tovanel://localhost/"));
  SignInSlot slot;
  // Each URL fails for its own reason: empty, no scheme, spaces before the "#", no "=", no
  // fragment, a space in the value.
  OpenUrls(platform, slot, {"", "#signin=1", "not a url#signin=1", "https://x/#signin", "https://x/",
                            "https://x/#signin=a b"});
  EXPECT_TRUE(platform.navigations.empty());
  EXPECT_EQ(slot.Take(), std::nullopt);
}

TEST(SignInDeliveryTest, AnUnreadableAddressDropsTheLink) {
  FakePlatform platform;
  platform.CreateWindow(Main("tovanel://localhost/"));
  // The window still exists, so HasWindow is true while Url answers nothing.
  platform.address = std::nullopt;
  SignInSlot slot;
  OpenUrls(platform, slot, {"https://tovanel.app/#signin=lost"});
  EXPECT_TRUE(platform.navigations.empty());
  // The link is used up, not kept as it would be without a window, so it cannot turn up later at
  // an unexpected moment.
  EXPECT_EQ(slot.Take(), std::nullopt);
}

// What the program does with a request to open URLs: one link per request,
// a sign-in link before a setup link.
void OpenAny(FakePlatform& platform, SignInSlot& slot, std::vector<std::string> urls) {
  // Offer answers whether the request held a sign-in link. Only if it did not is a setup link
  // looked for, so one request never causes both a load and a navigation.
  if (!slot.Offer(urls)) OpenSetupLink(platform, urls, "tovanel://localhost/");
  Deliver(platform, slot);
}

TEST(SetupLinkTest, LoadsTheStartPageAfreshWithTheLinksFragment) {
  struct Case {
    std::vector<std::string> urls;
    std::vector<std::string> loads;
    std::vector<std::string> navigations;
  };
  // The window starts at "#/web/rom/8", yet the loads expect the start page given to OpenSetupLink
  // with the link's fragment added. URLs without a setup fragment are passed over and the first
  // that has one wins, so "two" is never loaded.
  const Case cases[] = {
      {{"https://tovanel.app/#setup=abc"}, {"tovanel://localhost/#setup=abc"}, {}},
      {{"https://tovanel.app/", "https://tovanel.app/#setup=one", "https://tovanel.app/#setup=two"},
       {"tovanel://localhost/#setup=one"}, {}},
      // A sign-in link in the same request goes as a hash change; the setup link is not taken.
      {{"https://tovanel.app/#setup=abc", "https://tovanel.app/#signin=1"}, {}, {"tovanel://localhost/#signin=1"}},
      {{"https://tovanel.app/#setup", "https://x/#story=s1.a", "not a url#setup=x"}, {}, {}},
  };
  for (const auto& [urls, loads, navigations] : cases) {
    // A new platform and slot for each case, so that no link or recorded URL carries over from the
    // one before.
    FakePlatform platform;
    platform.CreateWindow(Main("tovanel://localhost/#/web/rom/8"));
    SignInSlot slot;
    OpenAny(platform, slot, urls);
    // The failure message names the case by its first URL, so every case needs at least one.
    EXPECT_EQ(platform.loads, loads) << urls.front();
    EXPECT_EQ(platform.navigations, navigations) << urls.front();
  }
}

TEST(SetupLinkTest, NothingLoadsWithoutAWindow) {
  FakePlatform platform;
  const std::vector<std::string> urls = {"https://tovanel.app/#setup=abc"};
  // The call is given no slot to keep the link in, so false is the caller's only sign that nothing
  // was opened.
  EXPECT_FALSE(OpenSetupLink(platform, urls, "tovanel://localhost/"));
  EXPECT_TRUE(platform.loads.empty());
}

}  // namespace
}  // namespace tovanel::shell
