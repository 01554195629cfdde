#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "util/StringUtils.h"

namespace NuvraMobile {
namespace {

struct UrlCase {
    const char* url;
    bool expected;
};

class StringIsUrlTest : public testing::TestWithParam<UrlCase> {};

/** The case's position, then its URL with every character but letters and digits as "_". */
std::string NameOf(const testing::TestParamInfo<UrlCase>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* c = info.param.url; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

TEST_P(StringIsUrlTest, Decides) { EXPECT_EQ(GetParam().expected, StringUtils::StringIsUrl(GetParam().url)); }

INSTANTIATE_TEST_SUITE_P(
    Accepted, StringIsUrlTest,
    testing::Values(UrlCase{"https://example.com:8080/path/to?query=1&b=2", true},
                    UrlCase{"http://example.com", true}, UrlCase{"ftp://files.example.org/a", true},
                    UrlCase{"https://a-b--c.example.com.", true},
                    UrlCase{"https://user:pass@example.com/x", true},
                    UrlCase{"https://user@name@example.com", true}, UrlCase{"https://localhost:5000", true},
                    UrlCase{"http://127.0.0.1/x", true}, UrlCase{"http://8.8.8.8#frag", true},
                    UrlCase{"http://172.15.0.1", true}, UrlCase{"http://172.32.0.1", true},
                    UrlCase{"http://100.1.2.3", true}, UrlCase{"http://10.1.2.3.4", true},
                    UrlCase{"https://xn--mnchen-3ya.de", true}, UrlCase{"https://m\xc3\xbcnchen.de", true}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Refused, StringIsUrlTest,
    testing::Values(UrlCase{"HTTPS://example.com", false}, UrlCase{"https://Example.com", false},
                    UrlCase{"mailto://example.com", false}, UrlCase{"example.com", false},
                    UrlCase{"https://", false}, UrlCase{"https://example.com:8", false},
                    UrlCase{"https://example.com:123456", false}, UrlCase{"https://example.com:", false},
                    UrlCase{"https://-example.com", false}, UrlCase{"https://example-.com", false},
                    UrlCase{"https://exa_mple.com", false}, UrlCase{"https://example..com", false},
                    UrlCase{"https://exa mple.com", false}, UrlCase{"https://example.com/a b", false},
                    UrlCase{"https://@example.com", false}, UrlCase{"http://192.168.1.1", false},
                    UrlCase{"http://10.0.0.1/x", false}, UrlCase{"http://169.254.10.10", false},
                    UrlCase{"http://172.16.0.1", false}, UrlCase{"http://172.31.255.255:8080", false},
                    UrlCase{"http://10.0.0.1.", false}, UrlCase{"http://user@192.168.0.1", false},
                    UrlCase{"", false}),
    NameOf);

TEST(StringIsUrlLongInputTest, LongTextsGetAnAnswer) {
    const std::string path(60 * 1024, 'a');
    EXPECT_TRUE(StringUtils::StringIsUrl("https://example.com/" + path));
    EXPECT_FALSE(StringUtils::StringIsUrl("https://example.com/" + std::string(1 << 20, 'a')));
    EXPECT_FALSE(StringUtils::StringIsUrl("https://" + std::string(60 * 1024, '@')));
    EXPECT_TRUE(StringUtils::StringIsUrl("https://" + std::string(30 * 1024, '@') + "example.com"));
}

}  // namespace
}  // namespace NuvraMobile
