// A growing array of trivially copyable items in memory from realloc. A
// large block grows and shrinks by moving its pages, not by copying them
// (glibc's realloc of a mapped block), so that filling an array of
// megabytes and trimming it touches each of its pages once: the page faults
// of the copies that a std::vector's growth and shrink_to_fit make are the
// larger part of indexing a big folder.
#ifndef TORVANE_PLATFORM_POSIX_REALLOC_ARRAY_H_
#define TORVANE_PLATFORM_POSIX_REALLOC_ARRAY_H_

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace torvane::platform::posix {

template <typename T>
class ReallocArray {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");

 public:
  ReallocArray() = default;
  ReallocArray(const ReallocArray&) = delete;
  ReallocArray& operator=(const ReallocArray&) = delete;
  ~ReallocArray() { std::free(items_); }

  T* data() { return items_; }
  const T* data() const { return items_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }

  // Appends `count` items; false, with nothing appended, without the memory.
  bool Append(const T* items, size_t count) {
    if (count > capacity_ - size_) {
      size_t capacity = capacity_ < 64 ? 64 : capacity_;
      while (capacity - size_ < count) capacity *= 2;
      if (!Resize(capacity)) return false;
    }
    std::memcpy(items_ + size_, items, count * sizeof(T));
    size_ += count;
    return true;
  }
  // Gives back the room beyond the items; keeps it when realloc cannot.
  void ShrinkToFit() {
    if (size_ < capacity_ && size_ > 0) static_cast<void>(Resize(size_));
  }

 private:
  bool Resize(size_t capacity) {
    void* moved = std::realloc(items_, capacity * sizeof(T));
    if (moved == nullptr) return false;
    items_ = static_cast<T*>(moved);
    capacity_ = capacity;
    return true;
  }

  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace torvane::platform::posix

#endif  // TORVANE_PLATFORM_POSIX_REALLOC_ARRAY_H_
