#pragma once
// A counting stand-in for the C allocator. malloc and its kin (which operator new and
// Qt's containers go through) are replaced in this suite's executable by versions that
// hand every request to the C library and count it: the largest single request and the
// peak of the bytes in use. Linked only into the bounded-memory suite of the normal
// build; a sanitizer build brings an allocator of its own.

#include <cstddef>
#include <cstdint>

namespace quorvina::testkit {

// Counts from its creation to its end (or to the next watch).
class TAllocationWatch {
public:
    TAllocationWatch();
    ~TAllocationWatch();
    TAllocationWatch(const TAllocationWatch &) = delete;
    TAllocationWatch &operator=(const TAllocationWatch &) = delete;

    // The largest single request made while watching, in bytes.
    std::size_t Largest() const;
    // How far the bytes in use rose above what they were when the watch began.
    std::size_t PeakGrowth() const;

private:
    std::int64_t start_ = 0;
};

} // namespace quorvina::testkit
