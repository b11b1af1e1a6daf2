#include "core/io_failure.h"

#include <gtest/gtest.h>

namespace kestrola {
namespace {

TEST(IoFailureKind, NamesAndPlacesOfTheFixedList) {
  using K = IoFailureKind;
  const struct {
    IoFailureKind kind;
    int number;
    const char* name;
  } table[] = {
      {K::NotFound, 0, "NotFound"},  // the first
      {K::AddrInUse, 8, "AddrInUse"},
      {K::BrokenPipe, 11, "BrokenPipe"},  // the one the broken-pipe rule looks for
      {K::StaleNetworkFileHandle, 19, "StaleNetworkFileHandle"},
      {K::InvalidInput, 20, "InvalidInput"},  // a corrupt zlib body
      {K::InvalidData, 21, "InvalidData"},    // a line that is not UTF-8
      {K::WriteZero, 23, "WriteZero"},        // a write accepted with zero bytes
      {K::Interrupted, 35, "Interrupted"},
      {K::UnexpectedEof, 37, "UnexpectedEof"},
      {K::Other, 40, "Other"},
      {K::Uncategorized, 41, "Uncategorized"},  // the last
  };
  for (const auto& row : table) {
    EXPECT_EQ(static_cast<int>(row.kind), row.number) << row.name;
    EXPECT_EQ(io_failure_kind_name(row.kind), row.name) << row.number;
  }
  EXPECT_EQ(kIoFailureKindCount, 42);
}

}  // namespace
}  // namespace kestrola
