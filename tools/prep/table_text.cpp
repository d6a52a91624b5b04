/*
 * Gathers numbers and text in a fixed buffer, written out when the next piece might not fit; the
 * rest waits for flush() or the destructor, so the stream must outlive this object.
 */
#include "table_text.h"

#include <charconv>
#include <cstring>

namespace prep {

TableText& TableText::operator<<(double value)
{
    make_room(kNumberRoom);
    // The longest result, such as -1.7976931348623157e+308, has 24 characters, so the 32 reserved
    // suffice.
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + kSize, value, std::chars_format::general, 17).ptr - buffer_);
    return *this;
}

TableText& TableText::operator<<(std::size_t value)
{
    make_room(kNumberRoom);
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + kSize, value).ptr - buffer_);
    return *this;
}

TableText& TableText::operator<<(int value)
{
    make_room(kNumberRoom);
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + kSize, value).ptr - buffer_);
    return *this;
}

TableText& TableText::operator<<(char c)
{
    make_room(1);
    buffer_[used_++] = c;
    return *this;
}

TableText& TableText::operator<<(const char* text)
{
    append(text, std::strlen(text));
    return *this;
}

TableText& TableText::operator<<(const std::string& text)
{
    append(text.data(), text.size());
    return *this;
}

void TableText::append(const char* text, std::size_t size)
{
    // Text larger than the whole buffer bypasses it, after the earlier text has gone out to keep
    // the order. Exactly 16384 bytes still fit, once make_room has emptied the buffer.
    if (size > kSize) {
        flush();
        out_.write(text, static_cast<std::streamsize>(size));
        return;
    }
    make_room(size);
    std::memcpy(buffer_ + used_, text, size);
    used_ += size;
}

void TableText::flush()
{
    // This does not flush out_ itself.
    out_.write(buffer_, static_cast<std::streamsize>(used_));
    used_ = 0;
}

}  // namespace prep
