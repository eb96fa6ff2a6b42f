#pragma once
// The keys of the settings table that the back end itself reads or writes, spelled once.

#include <string_view>

namespace quillora::db::keys {

inline constexpr std::string_view kAccountUserName = "music_account_user_name";
inline constexpr std::string_view kAccessToken = "music_account_access_token";
inline constexpr std::string_view kRefreshToken = "music_account_refresh_token";
inline constexpr std::string_view kAccountScope = "music_account_scope";
inline constexpr std::string_view kAccountExpireAt = "music_account_expire_at";
/// Every key of the stored account, in the order logout clears them.
inline constexpr std::string_view kAccountKeys[] = {kAccountUserName, kAccessToken, kRefreshToken, kAccountExpireAt,
                                                    kAccountScope};
/// The folder the audio cache downloads into (set by the page).
inline constexpr std::string_view kDownloadDir = "download_dir";

/// The credentials: stored protected and never listed with the other settings.
[[nodiscard]] constexpr bool is_credential(std::string_view key) noexcept {
    return key == kAccessToken || key == kRefreshToken;
}

}  // namespace quillora::db::keys
