// The development service's own promises that other tests build on: its catalog's audio is
// real WAV served by byte ranges, and its hooks script replies and record requests.

#include <gtest/gtest.h>

#include "services/service_request.hpp"
#include "support/dev_service.hpp"

using namespace quillora;

namespace {

class DevServiceHooks : public quillora::testing_support::DevServiceTest {};

TEST_F(DevServiceHooks, CatalogAudioIsWavServedByRanges) {
    auto catalog = json::Ordered::parse(dev().request("GET", "/__dev/catalog"));
    ASSERT_GE(catalog.size(), 4u);
    bool chinese = false;
    bool english = false;
    // A first byte of 0x80 or above leads a multi-byte UTF-8 character and counts as Chinese;
    // anything else, an empty name included, counts as English. The catalog must contain both.
    for (const auto& song : catalog) {
        const std::string name = song["name"];
        (static_cast<unsigned char>(name[0]) >= 0x80 ? chinese : english) = true;
    }
    EXPECT_TRUE(chinese && english);

    const std::string path = catalog[0]["audioPath"];
    const std::string whole = dev().request("GET", path);
    EXPECT_EQ(whole.size(), catalog[0]["audioBytes"].get<std::size_t>());
    EXPECT_EQ(whole.substr(0, 4), "RIFF");
    // A WAV file starts with "RIFF", then a 4-byte size, then "WAVEfmt " at offset 8.
    EXPECT_EQ(whole.substr(8, 8), "WAVEfmt ");

    services::HttpClient client;
    // The range is inclusive, so bytes 4-11 is 8 bytes. The service must answer 206 with exactly
    // that slice, whose last four bytes are "WAVE".
    client.header("Range", "bytes=4-11");
    auto part = client.send("GET", dev().url() + path, std::nullopt);
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.bytes, whole.substr(4, 8));
    EXPECT_EQ(part.bytes.substr(4), "WAVE");
}

// GETs skip the POST-only entry, and the method-free entry answers two GETs. The query string is
// ignored when matching the path, and once both entries are used up, /s answers 404. All four
// requests, the 404 included, are recorded in order until reset clears them.
TEST_F(DevServiceHooks, ScriptsAreConsumedInOrderPerPathAndMethod) {
    dev().script(json::Ordered::array({{{"path", "/s"}, {"method", "POST"}, {"status", 201}, {"body", "post"}},
                                       {{"path", "/s"}, {"body", {{"a", 1}}}, {"times", 2}}}));
    services::HttpClient a;
    EXPECT_EQ(a.send("GET", dev().url() + "/s?x=1", std::nullopt).body, R"({"a":1})");
    services::HttpClient b;
    auto posted = b.send("POST", dev().url() + "/s", std::string("data"));
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "post");
    services::HttpClient c;
    EXPECT_EQ(c.send("GET", dev().url() + "/s", std::nullopt).body, R"({"a":1})");
    services::HttpClient d;
    EXPECT_EQ(d.send("GET", dev().url() + "/s", std::nullopt).status, 404);  // the queue is empty again

    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0]["target"], "/s?x=1");
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["body"], "data");
    dev().reset();
    EXPECT_TRUE(dev().requests().empty());
}

}  // namespace
