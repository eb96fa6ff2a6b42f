// What the desktop's media controls take from the page's messages: the player's state read by
// the record the page's contract declares, and a message that is not one ignored whole.

#include <gtest/gtest.h>

#include "hosts/desktop/media_controls.hpp"

namespace {

using quillora::hosts::MediaControls;

// The message every case starts from; its track length of 180.5 seconds is expected back as
// 180,500,000 microseconds.
constexpr std::string_view kPlaying =
    R"({"status":"playing","track":{"id":"local:/m/1.wav","title":"春日序曲","artist":"林晓","album":"四季",)"
    R"("artUrl":"file:///c.jpg","length":180.5},"position":12,"volume":0.5,"seeked":false,"canGoNext":true,)"
    R"("canGoPrevious":false})";

// The expected fields default to what kPlaying yields, so a case names only the fields its message
// changes.
struct MessageCase {
    std::string_view label;
    std::string message;
    bool taken;  ///< false: the state stays what kPlaying made it
    std::string_view status = "Playing";
    bool has_track = true;
    double position_s = 12;
    double volume = 0.5;
};

// Replaces the first match of `from` in kPlaying with `to`; a `from` that kPlaying lacks is
// reported, with its text, as a failure.
std::string with(std::string_view from, std::string_view to) {
    std::string out(kPlaying);
    const auto at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return out.replace(at, from.size(), to);
}

class MediaControlsMessages : public testing::TestWithParam<MessageCase> {};

// Every case first applies kPlaying and checks it was taken, so the second message always lands on
// the same known state.
TEST_P(MediaControlsMessages, TakeThePlayersStateOrNothing) {
    const MessageCase& c = GetParam();
    MediaControls controls("Quillora", "quillora", {});
    controls.update(kPlaying);
    ASSERT_EQ(controls.state().status, "Playing");
    ASSERT_EQ(controls.state().track.title, "春日序曲");
    ASSERT_EQ(controls.state().track.length_us, 180'500'000);
    ASSERT_EQ(controls.state().track.art_url, "file:///c.jpg");
    ASSERT_TRUE(controls.state().can_next);
    ASSERT_FALSE(controls.state().can_previous);

    // Copied, because `now` below refers to the same state that the second update overwrites.
    const MediaControls::State before = controls.state();
    controls.update(c.message);
    const MediaControls::State& now = controls.state();
    if (!c.taken) {
        EXPECT_EQ(now.status, before.status);
        EXPECT_EQ(now.track, before.track);
        EXPECT_EQ(now.at_us, before.at_us) << "an ignored message leaves the clock where it was";
        return;
    }
    EXPECT_EQ(now.status, c.status);
    EXPECT_EQ(now.has_track, c.has_track);
    EXPECT_DOUBLE_EQ(now.position_s, c.position_s);
    EXPECT_DOUBLE_EQ(now.volume, c.volume);
}

// Taken cases show the reading rules: a null track yields "Stopped" even with status "playing", an
// unknown status such as "buffering" yields "Stopped", and position -3 and volume 1.5 come out as
// 0 and 1. A missing key, a mistyped value, a non-object or broken JSON leaves the whole state
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    All, MediaControlsMessages,
    testing::Values(MessageCase{"same", std::string(kPlaying), true},
                    MessageCase{"paused", with(R"("status":"playing")", R"("status":"paused")"), true, "Paused"},
                    MessageCase{"no_track_is_stopped",
                                R"({"status":"playing","track":null,"position":0,"volume":0.5,"seeked":false,)"
                                R"("canGoNext":false,"canGoPrevious":false})",
                                true, "Stopped", false, 0},
                    MessageCase{"bounds", with(R"("position":12,"volume":0.5)", R"("position":-3,"volume":1.5)"), true,
                                "Playing", true, 0, 1},
                    MessageCase{"unknown_status", with(R"("status":"playing")", R"("status":"buffering")"), true,
                                "Stopped"},
                    MessageCase{"missing_key", with(R"(,"volume":0.5)", ""), false},
                    MessageCase{"mistyped_length", with(R"("length":180.5)", R"("length":"180")"), false},
                    MessageCase{"mistyped_flag", with(R"("canGoNext":true)", R"("canGoNext":1)"), false},
                    MessageCase{"not_an_object", "[1,2]", false}, MessageCase{"not_json", "{\"status\":", false}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.label); });

}  // namespace
