// Buffered writes to a file descriptor with their errno kept.
#include "descriptor_stream.h"

#include <cerrno>
#include <locale>
#include <unistd.h>

namespace prep {

namespace {
// Gathers formatted text in a 64 KiB buffer and writes it to the descriptor when full, on sync or
// in finish(). The first error sticks and stops later writes. Destruction flushes nothing, so
// finish() must come last.
constexpr std::size_t kBufferSize = 1 << 16;
}

DescriptorBuffer::DescriptorBuffer(int descriptor) : descriptor_(descriptor), buffer_(kBufferSize)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

int DescriptorBuffer::flush()
{
    const char* next = pbase();
    while (error_ == 0 && next < pptr()) {
        const ssize_t n = ::write(descriptor_, next, static_cast<std::size_t>(pptr() - next));
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as EIO, since retrying could loop for ever.
        if (n <= 0)
            error_ = n < 0 ? errno : EIO;
        else
            next += n;
    }
    // After a failure the rest is dropped: the file is abandoned anyway.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (flush() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return flush() == 0 ? 0 : -1; }

DescriptorStream::DescriptorStream(int descriptor) : std::ostream(nullptr), buffer_(descriptor)
{
    // The base is built before buffer_, so it starts with a null buffer; attaching the real one
    // also clears the badbit that null set.
    rdbuf(&buffer_);
    imbue(std::locale::classic());
    precision(17);
}

int DescriptorStream::finish()
{
    buffer_.flush();
    return buffer_.error();
}

}  // namespace prep
