/*
 * Turns a '+'-separated accelerator into keybinder's key string. Every part but the last must be a
 * known modifier, which becomes a bracketed name, and the last part must be a key from the table
 * or a letter, digit or function-key form. Any unrecognised part makes the whole result empty. For
 * example, "CommandOrControl+Shift+KeyP" becomes "<Ctrl><Shift>P".
 */
#include "hosts/desktop/accelerators.hpp"

#include <cctype>
#include <map>
#include <vector>

namespace quillora::hosts {

std::string keybinder_keystring(const std::string& accelerator) {
    // Several names may map to one key string; both the accelerator names and the DOM key names
    // are accepted.
    static const std::map<std::string, std::string> keys = {
        {"MediaPlayPause", "XF86AudioPlay"},
        {"MediaPlay", "XF86AudioPlay"},
        {"MediaPause", "XF86AudioPause"},
        {"MediaStop", "XF86AudioStop"},
        {"MediaTrackNext", "XF86AudioNext"},
        {"MediaTrackPrevious", "XF86AudioPrev"},
        // The names of the page's media keys (the DOM's key values).
        {"MediaNextTrack", "XF86AudioNext"},
        {"MediaPreviousTrack", "XF86AudioPrev"},
        {"AudioVolumeUp", "XF86AudioRaiseVolume"},
        {"AudioVolumeDown", "XF86AudioLowerVolume"},
        {"AudioVolumeMute", "XF86AudioMute"},
        {"Space", "space"},
        {"Enter", "Return"},
        {"Escape", "Escape"},
        {"Tab", "Tab"},
        {"Left", "Left"},
        {"Right", "Right"},
        {"Up", "Up"},
        {"Down", "Down"},
        {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"},
        {"ArrowUp", "Up"},
        {"ArrowDown", "Down"},
    };
    // CommandOrControl is always Ctrl here, while Command, Cmd and Meta become Super.
    static const std::map<std::string, std::string> modifiers = {
        {"CommandOrControl", "<Ctrl>"},
        {"CmdOrCtrl", "<Ctrl>"},
        {"Control", "<Ctrl>"},
        {"Ctrl", "<Ctrl>"},
        {"Shift", "<Shift>"},
        {"Alt", "<Alt>"},
        {"Option", "<Alt>"},
        {"Super", "<Super>"},
        {"Meta", "<Super>"},
        {"Command", "<Super>"},
        {"Cmd", "<Super>"},
    };
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop runs while start <= size, so an empty accelerator gives one empty part and a
    // trailing '+' gives an empty last part. "Ctrl++" splits into "Ctrl", "" and "", and the empty
    // middle part is not a modifier, so the result is empty.
    while (start <= accelerator.size()) {
        const std::size_t plus = accelerator.find('+', start);
        parts.push_back(accelerator.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (i + 1 < parts.size()) {
            auto m = modifiers.find(p);
            // An unknown modifier empties the whole result rather than dropping that part.
            if (m == modifiers.end()) return "";
            out += m->second;
            continue;
        }
        if (auto k = keys.find(p); k != keys.end()) out += k->second;
        else if (p.size() == 4 && p.rfind("Key", 0) == 0) out += p.substr(3);
        else if (p.size() == 6 && p.rfind("Digit", 0) == 0) out += p.substr(5);
        else if (p.size() == 1 && std::isalnum(static_cast<unsigned char>(p[0]))) out += p;
        else if (p.size() >= 2 && p[0] == 'F' && std::isdigit(static_cast<unsigned char>(p[1]))) out += p;
        else return "";
    }
    return out;
}

}  // namespace quillora::hosts
