// Feeds arbitrary files to the conversion and checks it against the plain reference model.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/convert_inventory.h"
#include "reference_decode.h"
#include "support/fake_streams.h"

namespace {

using kestrola::RunError;
using kestrola::reference::Outcome;

Outcome outcome_of(const kestrola::Status<RunError>& status) {
  if (status.ok())
    return Outcome::Success;
  const RunError& error = status.error();
  if (error.kind() == RunError::Kind::UnknownEncoding)
    return Outcome::UnknownEncoding;
  if (error.io_failure().kind() == kestrola::IoFailureKind::InvalidData)
    return Outcome::InvalidUtf8;
  if (error.io_failure().kind() == kestrola::IoFailureKind::InvalidInput) {
    return Outcome::CorruptStream;
  }
  std::abort();  // no other failure can come from memory
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  // The first byte picks how the file's bytes arrive, to move every boundary around.
  static constexpr std::size_t kChunks[] = {SIZE_MAX, 1, 2, 3, 5, 64, 4097, 8191};
  const std::size_t chunk = kChunks[data[0] % 8];
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);

  kestrola::testing::StringSource source(file, chunk);
  kestrola::testing::RecordingSink sink;
  kestrola::LineWriter writer(sink);
  kestrola::Status<RunError> status = kestrola::convert_inventory_from(source, writer);
  if (!writer.flush().ok())
    std::abort();

  kestrola::reference::Decoded expected = kestrola::reference::decode(file);
  Outcome actual = outcome_of(status);
  if (expected.outcome == Outcome::CorruptStream) {
    // An invalid line decoded before the fault may stop the conversion first.
    if (actual != Outcome::CorruptStream && actual != Outcome::InvalidUtf8)
      std::abort();
    // Only whole lines from before the failing piece: a prefix of the longest possible output.
    if (expected.output.compare(0, sink.written.size(), sink.written) != 0)
      std::abort();
  } else if (actual != expected.outcome || sink.written != expected.output) {
    std::abort();
  }
  return 0;
}
