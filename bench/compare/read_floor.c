/* The floor under opening a file in an editor: the file read into one fresh buffer of its size, its lines
 * counted as the blocks come in (LF, and CR not followed by LF, each end a line; a last line without an
 * end counts too), the count printed.
 * bench/compare/program.sh times it from exec to exit beside the program's exec to ready window.
 *
 *   read_floor [--huge] FILE
 *
 * --huge advises the buffer for transparent huge pages (madvise MADV_HUGEPAGE) before the first byte is
 * written: one fault per 2 MiB instead of per 4 KiB, where the kernel does not spend more compacting
 * memory for them than it saves. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum { kBlock = 256 * 1024 };
#define HUGE_PAGE ((size_t)2 << 20)

/* Line ends among p[0, n); next is the byte after them (0 at the end of the file). Sixteen bytes a step
 * where the machine has SSE2: the counts of a step go into byte lanes, summed every 255 steps. */
static uint64_t count_ends(const unsigned char* p, size_t n, unsigned char next) {
    uint64_t lines = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 17 <= n) {
        __m128i acc = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 17 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128((const __m128i*)(p + i));
            const __m128i after = _mm_loadu_si128((const __m128i*)(p + i + 1));
            const __m128i ends = _mm_or_si128(
                _mm_cmpeq_epi8(v, lf), _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(v, cr)));
            acc = _mm_sub_epi8(acc, ends);
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        lines += (uint64_t)_mm_cvtsi128_si32(sums) + (uint64_t)_mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i + 1 < n; ++i) lines += (p[i] == '\n') + (p[i] == '\r' && p[i + 1] != '\n');
    if (i < n) lines += (p[i] == '\n') + (p[i] == '\r' && next != '\n');
    return lines;
}

int main(int argc, char** argv) {
    int huge = 0;
    int a = 1;
    if (a < argc && strcmp(argv[a], "--huge") == 0) {
        huge = 1;
        ++a;
    }
    if (a + 1 != argc) {
        fprintf(stderr, "usage: %s [--huge] FILE\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[a], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[a]);
        return 1;
    }
    const size_t size = (size_t)st.st_size;
    /* A fresh anonymous mapping, aligned to a huge page so that both variants get the same pages. */
    const size_t room = size + kBlock + HUGE_PAGE;
    unsigned char* raw = mmap(NULL, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    unsigned char* buf = (unsigned char*)(((uintptr_t)raw + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1));
    if (huge && madvise(buf, (size + kBlock + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1), MADV_HUGEPAGE) != 0) {
        perror("madvise");
        return 1;
    }
    size_t used = 0;
    size_t counted = 0; /* bytes whose line ends are counted: all but the last byte read */
    uint64_t lines = 0;
    /* A file that grew since fstat is read as far as the room goes. */
    while (used + kBlock <= size + kBlock) {
        const ssize_t got = read(fd, buf + used, kBlock);
        if (got < 0) {
            if (errno == EINTR) continue;
            perror("read");
            return 1;
        }
        if (got == 0) break;
        used += (size_t)got;
        /* The last byte waits for the next one to tell a CR LF from a CR. */
        lines += count_ends(buf + counted, used - 1 - counted, buf[used - 1]);
        counted = used - 1;
    }
    if (used > 0) lines += count_ends(buf + counted, 1, 0);
    /* A last line without an end is a line too. */
    if (used > 0 && buf[used - 1] != '\n' && buf[used - 1] != '\r') ++lines;
    printf("%llu\n", (unsigned long long)lines);
    return 0;
}
