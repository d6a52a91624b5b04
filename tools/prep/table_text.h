// Text of the solver's tables, formatted fast: a double as operator<< writes
// it at precision 17 in the classic locale (printf's %.17g, so that it reads
// back to itself), integers plainly, gathered in a buffer and handed to the
// stream in large pieces. A million-row table spends its time in the
// stream's per-number locale and printf work otherwise.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace prep {

class TableText {
public:
    explicit TableText(std::ostream& out) : out_(out) {}
    ~TableText() { flush(); }
    TableText(const TableText&) = delete;
    TableText& operator=(const TableText&) = delete;

    TableText& operator<<(double value);
    TableText& operator<<(std::size_t value);
    TableText& operator<<(int value);
    TableText& operator<<(char c);
    TableText& operator<<(const char* text);
    TableText& operator<<(const std::string& text);

    // Hands the buffered text to the stream.
    void flush();

private:
    static constexpr std::size_t kSize = 1 << 14;
    static constexpr std::size_t kNumberRoom = 32;  // the longest number's text

    void append(const char* text, std::size_t size);
    void make_room(std::size_t size)
    {
        if (used_ + size > kSize) flush();
    }

    std::ostream& out_;
    char buffer_[kSize];
    std::size_t used_ = 0;
};

}  // namespace prep
