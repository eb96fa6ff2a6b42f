#pragma once
// Protection at rest for credential settings. The platform layer provides the implementation
// (a per-user key); the settings table only knows this interface.

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    /// The stored form of a secret. Throws AppError when the key cannot be had.
    [[nodiscard]] virtual std::string protect(std::string_view plain) const = 0;
    /// The secret behind a stored value: a protected value is opened (none when it cannot be,
    /// e.g. a database copied from another account), a plain value is returned unchanged.
    [[nodiscard]] virtual std::optional<std::string> unprotect(std::string_view stored) const = 0;
};

}  // namespace quillora
