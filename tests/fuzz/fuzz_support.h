// What the fuzz targets share: a check that stops the run loudly (a failed
// check is a crash for libFuzzer and a failed test for the corpus replay),
// a reader that takes a fuzz input apart field by field, and the scratch
// directory a target that works on files works in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The input being run, for the message of a failed check (set by the
// corpus replay; empty under libFuzzer, which keeps the input itself).
extern std::string gFuzzInputLabel;

[[noreturn]] void FuzzCheckFailed(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : FuzzCheckFailed(#condition, __FILE__, __LINE__))

// Takes a fuzz input apart from the front: every take succeeds, giving
// zeros (or fewer bytes) once the input has run out.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to count bytes.
  std::string Bytes(std::size_t count) {
    const std::size_t take = count < size_ - at_ ? count : size_ - at_;
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), take);
    at_ += take;
    return bytes;
  }
  std::string Rest() { return Bytes(size_ - at_); }
  bool Empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Makes a directory of the target's own on the first call, enters it and
// empties it; later calls only empty it again. It is removed when the
// process ends normally.
void EnterEmptyScratchDirectory();
