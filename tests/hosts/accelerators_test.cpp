/*
 * Table-driven tests for two text conversions of the desktop host. keybinder_keystring turns an
 * accelerator into a keybinder key string, and notification_body_markup escapes text for
 * notification markup. Each case pairs an input with its expected output.
 */
#include <gtest/gtest.h>

#include "hosts/desktop/accelerators.hpp"
#include "hosts/desktop/gtk_backends.hpp"

namespace {

struct AcceleratorCase {
    const char* accelerator;
    const char* keystring;  ///< "" when refused
};

class AcceleratorTest : public testing::TestWithParam<AcceleratorCase> {};

TEST_P(AcceleratorTest, BecomesAKeybinderKeyString) {
    // The accelerator is streamed into the failure message, so a failing case names itself.
    EXPECT_EQ(quillora::hosts::keybinder_keystring(GetParam().accelerator), GetParam().keystring)
        << GetParam().accelerator;
}

// Media names map to XF86Audio keys, and both spellings of next and previous give the same key.
// CommandOrControl becomes <Ctrl>, the KeyK and Digit1 prefixes drop, and Space and ArrowLeft are
// renamed. Modifiers keep their given order, and an unknown modifier, a trailing "+" or an unknown
// key name is refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, AcceleratorTest,
    testing::Values(
        AcceleratorCase{"MediaPlayPause", "XF86AudioPlay"}, AcceleratorCase{"MediaNextTrack", "XF86AudioNext"},
        AcceleratorCase{"MediaPreviousTrack", "XF86AudioPrev"}, AcceleratorCase{"MediaTrackNext", "XF86AudioNext"},
        AcceleratorCase{"MediaTrackPrevious", "XF86AudioPrev"}, AcceleratorCase{"MediaStop", "XF86AudioStop"},
        AcceleratorCase{"CommandOrControl+Shift+P", "<Ctrl><Shift>P"}, AcceleratorCase{"Alt+Space", "<Alt>space"},
        AcceleratorCase{"Super+KeyK", "<Super>K"}, AcceleratorCase{"Ctrl+Digit1", "<Ctrl>1"},
        AcceleratorCase{"F12", "F12"}, AcceleratorCase{"Ctrl+ArrowLeft", "<Ctrl>Left"}, AcceleratorCase{"", ""},
        AcceleratorCase{"Hyper+P", ""}, AcceleratorCase{"Ctrl+", ""}, AcceleratorCase{"Ctrl+Nope", ""},
        AcceleratorCase{"Shift+Ctrl+MediaPlayPause", "<Shift><Ctrl>XF86AudioPlay"}));

struct MarkupCase {
    const char* text;
    const char* markup;
};

class NotificationBodyTest : public testing::TestWithParam<MarkupCase> {};

TEST_P(NotificationBodyTest, EscapesTheServersMarkup) {
    EXPECT_EQ(quillora::hosts::notification_body_markup(GetParam().text), GetParam().markup);
}

// Non-ASCII text passes unchanged, while all five XML special characters are escaped. An existing
// entity is escaped again, so "&amp;" becomes "&amp;amp;".
INSTANTIATE_TEST_SUITE_P(Texts, NotificationBodyTest,
                         testing::Values(MarkupCase{"周杰伦 - 晴天", "周杰伦 - 晴天"},
                                         MarkupCase{"Rock & <Roll>", "Rock &amp; &lt;Roll&gt;"},
                                         MarkupCase{"<b>bold</b> \"q\" 'a'",
                                                    "&lt;b&gt;bold&lt;/b&gt; &quot;q&quot; &apos;a&apos;"},
                                         MarkupCase{"&amp;", "&amp;amp;"}, MarkupCase{"", ""}));

}  // namespace
