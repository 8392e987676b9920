#include "PublishTarget.h"

#include <gtest/gtest.h>

using namespace adc;

namespace {

TEST(PublishTarget, UrlsGiveBrokerUserAndTopicAndWrongOnesSayWhy)
{
    struct Case {
        const char *url;
        bool tls;
        const char *user;
        const char *host;
        int port;
        const char *topic;
    };
    for (const Case &c : {
             Case{"mqtt://127.0.0.1/lab/bench1", false, "", "127.0.0.1", 1883, "lab/bench1"},
             Case{"mqtts://broker.lan/lab", true, "", "broker.lan", 8883, "lab"},
             Case{"mqtt://ann@localhost:1884/a/b/c", false, "ann", "localhost", 1884, "a/b/c"},
             Case{"mqtts://[::1]:8884/lab", true, "", "::1", 8884, "lab"},
         }) {
        SCOPED_TRACE(c.url);
        std::string error;
        const auto target = PublishTarget::parse(c.url, error);
        ASSERT_TRUE(target) << error;
        EXPECT_EQ(target->tls, c.tls);
        EXPECT_EQ(target->user, c.user);
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
        EXPECT_EQ(target->topic, c.topic);
    }
    std::string error;
    EXPECT_EQ(PublishTarget::parse("mqtts://ann@[::1]/lab", error)->text(),
              "mqtts://[::1]:8883/lab");

    const std::pair<const char *, const char *> wrong[] = {
        {"http://host/lab", "has neither"},
        {"mqtt://host", "names no topic"},
        {"mqtt://host/", "names no topic"},
        {"mqtt://host/lab/#", "wildcard"},
        {"mqtt://host/+/records", "wildcard"},
        {"mqtt://ann:secret@host/lab", "password"},
        {"mqtt://@host/lab", "empty user"},
        {"mqtt://:1883/lab", "names no host"},
        {"mqtt://host:/lab", "no port number"},
        {"mqtt://host:0/lab", "port"},
        {"mqtt://host:65536/lab", "port"},
        {"mqtt://host:18x3/lab", "port"},
        {"mqtt://[::1/lab", "]"},
    };
    for (const auto &[url, why] : wrong) {
        SCOPED_TRACE(url);
        error.clear();
        EXPECT_FALSE(PublishTarget::parse(url, error));
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_NE(error.find(url), std::string::npos) << error;
    }
}

} // namespace
