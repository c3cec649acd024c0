// Keys and detached signatures of signed updates on arbitrary text: the
// public and secret key readers, and a check of a signature text against
// the rest of the input. Each may refuse its input, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hotupdate/update_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using corvid::HotUpdate::UpdateSignature;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const UpdateSignature::KeyPair pair = UpdateSignature::GenerateKeyPair();
  (void)UpdateSignature::ParsePublicKey(text);
  (void)UpdateSignature::ParseSecretKey(text);
  const size_t cut = text.find('\n');
  const std::string_view signature = text.substr(0, cut);
  const std::string_view bytes = cut == text.npos ? std::string_view() : text.substr(cut + 1);
  if (UpdateSignature::Verify(bytes, signature, pair.publicKey) == UpdateSignature::Check::Ok) __builtin_trap();
  return 0;
}
