#include "platform/encoding.h"

#include <algorithm>
#include <utility>

#include "platform/encoding-platform.h"

namespace voruvezirud {
namespace {

// UTF-8 needs no converter, only the strict check, under the name asked for.
class Utf8Named : public WordDecoder {
 public:
  explicit Utf8Named(std::string name) : name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  bool toUtf8(std::string_view bytes, std::string& out,
              std::size_t& badAt) const override {
    return utf8Decoder().toUtf8(bytes, out, badAt);
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<WordDecoder> makeUtf8Decoder(const std::string& name) {
  return std::make_unique<Utf8Named>(name);
}

std::string unknownEncoding(const std::string& name) {
  return "unknown encoding \"" + name + "\"";
}

std::unique_ptr<WordDecoder> makeDecoder(const std::string& name,
                                         std::string* err) {
  // iconv reads no name as the locale's encoding, which messages could not
  // name.
  if (name.empty()) {
    *err = unknownEncoding(name);
    return nullptr;
  }
  // Encodings have names of printable ASCII; any other byte would reach
  // every message and export that names the encoding.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return c <= ' ' || c > '~'; })) {
    *err = unknownEncoding(name);
    return nullptr;
  }
  const std::string spelled = asciiUpper(name);
  if (spelled == "UTF-8" || spelled == "UTF8") {
    return makeUtf8Decoder(name);
  }
  return makePlatformDecoder(name, err);
}

}  // namespace voruvezirud
