// Times the first write to fresh memory: maps a block, optionally asks for
// transparent huge pages (as the program's memory preparation does), writes
// one byte per 4 KiB page, and prints the seconds that took per GiB, then the
// same for a second pass over the now-mapped block. On a virtual machine
// whose host takes back memory the guest has not used for a while, the first
// figure depends on how recently that memory was in use, not on this process.
//   first_touch MIB huge|small
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double seconds_to_write(volatile char* block, std::size_t bytes, char value)
{
    auto const start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bytes; i += 4096) block[i] = value;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "huge") != 0 && std::strcmp(argv[2], "small") != 0)) {
        std::fprintf(stderr, "usage: first_touch MIB huge|small\n");
        return 2;
    }
    std::size_t const mib = std::strtoull(argv[1], nullptr, 10);
    std::size_t const bytes = mib << 20;
    void* const block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mib == 0 || block == MAP_FAILED) {
        std::fprintf(stderr, "first_touch: cannot map %zu MiB\n", mib);
        return 1;
    }
    if (std::strcmp(argv[2], "huge") == 0) ::madvise(block, bytes, MADV_HUGEPAGE);
    auto* const bytes_of = static_cast<volatile char*>(block);
    double const first = seconds_to_write(bytes_of, bytes, 1);
    double const again = seconds_to_write(bytes_of, bytes, 2);
    double const gib = static_cast<double>(bytes) / (1 << 30);
    std::printf("%s %zu MiB: first write %.3f s/GiB, second %.3f s/GiB\n", argv[2], mib, first / gib, again / gib);
    ::munmap(block, bytes);
    return 0;
}
