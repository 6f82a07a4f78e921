// The per-installation secret that authenticates both ends of a remote-device
// connection. It lives in a file only its owner may read (mode 0600), as 64
// hexadecimal digits; it is never written anywhere else, logged or shown.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace remote {

using Secret = std::array<std::uint8_t, 32>;

struct SecretResult {
  std::optional<Secret> secret;
  std::string error;  // why there is none; never contains the secret
};

// Reads the secret in `file`. Refused: a relative path, a missing file, a link, anything but a
// regular file, a file others may read or write, a file that is not 64
// hexadecimal digits (a final newline allowed), a secret plainly not random
// (all zeros, one byte repeated: under 16 different byte values), or a file
// in a folder that is a link, another user's or writable by others.
SecretResult ReadSecret(const std::filesystem::path& file);

// Reads the secret in `file`, or makes a new random one there (mode 0600,
// its folder made 0700 unless it is a link) when the file does not exist yet.
SecretResult ReadOrCreateSecret(const std::filesystem::path& file);

// The default place: quendo/remote-server.key in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config); a relative path without a home,
// which the readers above refuse.
std::filesystem::path DefaultSecretFile();

}  // namespace remote
