// An output stream onto an open file descriptor that keeps the errno of the
// first failed write, so that a failed table names its cause ("No space left
// on device") where std::ofstream only says that it failed.
#pragma once

#include <ostream>
#include <streambuf>
#include <vector>

namespace prep {

class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor);
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // Writes what is buffered; 0 or the errno of the first failed write.
    int flush();
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    int descriptor_;
    int error_ = 0;
    std::vector<char> buffer_;
};

// A stream that formats numbers the same in every locale, with 17
// significant digits so that every double reads back to itself.
class DescriptorStream : public std::ostream {
public:
    explicit DescriptorStream(int descriptor);
    // Flushes; 0 or the errno of the first failed write.
    int finish();

private:
    DescriptorBuffer buffer_;
};

}  // namespace prep
