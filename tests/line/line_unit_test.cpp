// korvalin-line's pure parts: the listen address, the guard's host names, token and sessions, the
// browser's language and a yield figure.
#include <gtest/gtest.h>

#include "line/access_guard.h"
#include "line/line_queries.h"
#include "line/listen_address.h"
#include "line/page_texts.h"

namespace korvalin::line {
namespace {

// Feeds fixed inputs to the parsing, guarding and formatting functions behind the line's pages and
// compares the results, with no server or database involved. The address and language tests run
// tables of cases and print the input that failed. The guard tests build an AccessGuard, with or
// without a token, and pass it raw Host and Cookie texts as a browser would send them. Each test
// makes its own objects, so their order does not matter.
TEST(ListenAddress, ReadsAddressAndPortAndKnowsLoopback) {
    struct Case {
        const char* Text;
        bool Valid;
        const char* Host;
        int Port;
        bool Loopback;
    };
    // The bracketed IPv6 form loses its brackets in Host, while a bare "::1:8080" is refused
    // because its last colon is ambiguous. Ports run from 1 to 65535, so 0 and 65536 both fail, as
    // does a number with trailing text.
    const Case cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080, true},
        {"127.1.2.3:80", true, "127.1.2.3", 80, true},
        {"[::1]:8080", true, "::1", 8080, true},
        {"localhost:9000", true, "localhost", 9000, true},
        {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
        {"[::]:8080", true, "::", 8080, false},
        {"192.168.1.5:443", true, "192.168.1.5", 443, false},
        {"::1:8080", false, "", 0, false},
        {"8080", false, "", 0, false},
        {"127.0.0.1:0", false, "", 0, false},
        {"127.0.0.1:65536", false, "", 0, false},
        {"127.0.0.1:80x", false, "", 0, false},
        {":8080", false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto address = ParseListenAddress(c.Text);
        // The fatal check comes first because the lines below dereference the address.
        ASSERT_EQ(address.has_value(), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(address->Host, c.Host);
            EXPECT_EQ(address->Port, c.Port);
            EXPECT_EQ(IsLoopback(address->Host), c.Loopback);
        }
    }
    // The way back from parsing: a host with colons gets its brackets again, so the port stays
    // separable.
    EXPECT_EQ(Authority({"::1", 8080}), "[::1]:8080");
}

TEST(AccessGuard, AnswersOnlyItsOwnHostNamesOnItsPort) {
    // The mixed-case name shows that matching ignores case on both sides, and the missing token
    // leaves sign-in off.
    const AccessGuard guard({"localhost", "127.0.0.1", "::1", "Line.Example"}, 8080, std::nullopt);
    for (const char* host : {"localhost:8080", "127.0.0.1:8080", "[::1]:8080", "line.example:8080",
                             "LINE.EXAMPLE", "localhost"}) {
        EXPECT_TRUE(guard.HostAllowed(host)) << host;
    }
    // A right name with port 8081 is refused, and so is a longer name that merely begins with an
    // allowed one.
    for (const char* host : {"evil.example:8080", "localhost:8081", "", ":8080",
                             "localhost.evil.example:8080", "127.0.0.1.nip.io:8080"}) {
        EXPECT_FALSE(guard.HostAllowed(host)) << host;
    }
    EXPECT_FALSE(guard.NeedsSignIn());
}

TEST(AccessGuard, TheTokenOpensASessionThatTheCookieCarries) {
    AccessGuard guard({"localhost"}, 8080, std::string("0123456789abcdef-token"));
    EXPECT_TRUE(guard.NeedsSignIn());
    // Only the case of the last letter differs, so a comparison that stopped early or ignored case
    // would show here.
    EXPECT_EQ(guard.SignIn("0123456789abcdef-tokeN"), std::nullopt);
    EXPECT_EQ(guard.SignIn(""), std::nullopt);
    const auto session = guard.SignIn("0123456789abcdef-token");
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->size(), 64U);
    // The session must be found behind another cookie, yet both its name and its value must match
    // whole: one extra character on either end is refused.
    EXPECT_TRUE(guard.SignedIn("theme=dark; " + std::string(kSessionCookie) + "=" + *session));
    EXPECT_FALSE(guard.SignedIn(std::string(kSessionCookie) + "=" + *session + "x"));
    EXPECT_FALSE(guard.SignedIn("x" + std::string(kSessionCookie) + "=" + *session));
    EXPECT_FALSE(guard.SignedIn(""));
    EXPECT_NE(guard.SignIn("0123456789abcdef-token"), session);  // each sign-in its own
    EXPECT_EQ(AccessGuard::SessionCookieValue("ab"),
              std::string(kSessionCookie) + "=ab; HttpOnly; SameSite=Strict; Path=/");
}

TEST(AccessGuard, EqualityIsExact) {
    EXPECT_TRUE(ConstantTimeEqual("secret", "secret"));
    EXPECT_FALSE(ConstantTimeEqual("secret", "secreT"));
    // A shared prefix is not enough; the lengths have to agree too.
    EXPECT_FALSE(ConstantTimeEqual("secret", "secret "));
    EXPECT_FALSE(ConstantTimeEqual("", "x"));
}

TEST(PageTexts, TheBrowsersFirstLanguageChooses) {
    // Only the first entry decides, so "en-US,en;q=0.9,ru;q=0.8" gives English although Russian is
    // listed. No header at all gives Russian, and "rue" shows that "ru" must be a whole tag and
    // not just a prefix.
    const std::pair<const char*, Language> cases[] = {
        {"ru-RU,ru;q=0.9,en;q=0.8", Language::Russian},
        {"ru", Language::Russian},
        {"RU_ru", Language::Russian},
        {"", Language::Russian},
        {"en-US,en;q=0.9,ru;q=0.8", Language::English},
        {"de-DE", Language::English},
        {"rue", Language::English},
    };
    for (const auto& [accept, language] : cases) {
        EXPECT_EQ(LanguageOfBrowser(accept), language) << accept;
    }
}

TEST(PageTexts, TilesHaveTheStationWindowsWords) {
    const PageTexts texts;
    const auto& russian = texts.For(Language::Russian);
    // The words are indexed by percent, so entry 40 already holds the finished text for 40 %.
    EXPECT_EQ(russian["phases"]["writing"]["words"][40], "Прошивка 40 %");
    EXPECT_EQ(russian["phases"]["writing"]["colour"], "busy");
    EXPECT_EQ(russian["phases"]["failed"]["colour"], "red");
    EXPECT_EQ(texts.For(Language::English)["texts"]["page_yield"], "Yield");
}

TEST(LineQueries, AFigureFromFewSerialsIsMarked) {
    // With no serials there is nothing to divide by, so the percent is null and not 0. Otherwise
    // it is rounded to one decimal: 2 of 3 gives 66.7.
    EXPECT_EQ(YieldFigure(0, 0)["percent"], nullptr);
    EXPECT_EQ(YieldFigure(3, 2)["percent"], 66.7);
    // The mark depends on the number of serials alone: 19 of 19 is still few, 20 is enough.
    EXPECT_EQ(YieldFigure(19, 19)["few"], true);
    EXPECT_EQ(YieldFigure(20, 19)["few"], false);
    EXPECT_EQ(YieldFigure(20, 19)["percent"], 95.0);
}

}  // namespace
}  // namespace korvalin::line
