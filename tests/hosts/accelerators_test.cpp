#include <gtest/gtest.h>

#include "hosts/desktop/accelerators.hpp"

namespace {

struct AcceleratorCase {
    const char* accelerator;
    const char* keystring;  ///< "" when refused
};

class AcceleratorTest : public testing::TestWithParam<AcceleratorCase> {};

TEST_P(AcceleratorTest, BecomesAKeybinderKeyString) {
    EXPECT_EQ(quillora::hosts::keybinder_keystring(GetParam().accelerator), GetParam().keystring)
        << GetParam().accelerator;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AcceleratorTest,
    testing::Values(AcceleratorCase{"MediaPlayPause", "XF86AudioPlay"}, AcceleratorCase{"MediaTrackNext", "XF86AudioNext"},
                    AcceleratorCase{"MediaTrackPrevious", "XF86AudioPrev"}, AcceleratorCase{"MediaStop", "XF86AudioStop"},
                    AcceleratorCase{"CommandOrControl+Shift+P", "<Ctrl><Shift>P"},
                    AcceleratorCase{"Alt+Space", "<Alt>space"}, AcceleratorCase{"Super+KeyK", "<Super>K"},
                    AcceleratorCase{"Ctrl+Digit1", "<Ctrl>1"}, AcceleratorCase{"F12", "F12"},
                    AcceleratorCase{"Ctrl+ArrowLeft", "<Ctrl>Left"}, AcceleratorCase{"", ""},
                    AcceleratorCase{"Hyper+P", ""}, AcceleratorCase{"Ctrl+", ""}, AcceleratorCase{"Ctrl+Nope", ""},
                    AcceleratorCase{"Shift+Ctrl+MediaPlayPause", "<Shift><Ctrl>XF86AudioPlay"}));

}  // namespace
