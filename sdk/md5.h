// MD5 digest (RFC 1321) for the request signature. The digest itself comes from the
// operating system's crypto (CNG on Windows, OpenSSL's libcrypto natively).
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace TamsuSdk {

using Md5Value = std::array<unsigned char, 16>;

/// Computes the MD5 digest of `size` bytes at `data`. False when the system's crypto
/// cannot be used (the digest is then all zeros).
bool Md5Digest(const void* data, std::size_t size, Md5Value* digest);

/// The MD5 digest of the bytes of `text` as 32 lower-case hexadecimal digits, in digest
/// order; empty when no digest could be made.
// NOLINTNEXTLINE(readability-identifier-naming): a fixed name
std::string md5Hex(const std::string& text);

}  // namespace TamsuSdk
