#include "PublishTarget.h"
#include "MqttText.h"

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

    struct Wrong {
        std::string url;
        const char *why;
        /// The URL as the message quotes it; empty: as it is.
        std::string shown = {};
    };
    const std::string longTopic(MqttText::kLongest - PublishTarget::kRecordsLevel.size(), 't');
    EXPECT_TRUE(PublishTarget::parse("mqtt://host/" + longTopic, error)) << error;
    for (const Wrong &c : {
             Wrong{"http://host/lab", "has neither"},
             Wrong{"mqtt://host", "names no topic"},
             Wrong{"mqtt://host/", "names no topic"},
             Wrong{"mqtt://host/lab/#", "wildcard"},
             Wrong{"mqtt://host/+/records", "wildcard"},
             Wrong{"mqtt://ann:secret@host/lab", "password", "mqtt://ann:***@host/lab"},
             // Read as host "ann", port "se", and still not repeated.
             Wrong{"mqtt://ann:se/cret@host/lab", "port", "mqtt://ann:***@host/lab"},
             Wrong{"mqtt://@host/lab", "empty user"},
             Wrong{"mqtt://:1883/lab", "names no host"},
             Wrong{"mqtt://host:/lab", "no port number"},
             Wrong{"mqtt://host:0/lab", "port"},
             Wrong{"mqtt://host:65536/lab", "port"},
             Wrong{"mqtt://host:18x3/lab", "port"},
             Wrong{"mqtt://[::1/lab", "]"},
             Wrong{"mqtt://host/$SYS/lab", "starts with $"},
             Wrong{"mqtt://ho\rst/lab", "host name", "mqtt://ho\\x0dst/lab"},
             Wrong{"mqtt://host/lab\n\x1b[2J", "control character", "mqtt://host/lab\\x0a\\x1b[2J"},
             Wrong{"mqtt://host/lab/\xff", "not UTF-8", "mqtt://host/lab/\\xff"},
             Wrong{"mqtt://host/t" + longTopic, "longer than 65527 bytes",
                   "mqtt://host/t" + std::string(35, 't') + "..." + std::string(48, 't')},
         }) {
        SCOPED_TRACE(c.url.substr(0, 100));
        error.clear();
        EXPECT_FALSE(PublishTarget::parse(c.url, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_NE(error.find("'" + (c.shown.empty() ? c.url : c.shown) + "'"), std::string::npos)
            << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

} // namespace
