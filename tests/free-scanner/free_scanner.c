/* Preloaded into a program to find secrets left in the memory it gives back: every block
 * passed to free(), or released by realloc(), is searched for each of the byte strings in
 * FREE_SCANNER_SECRETS (hex, separated by commas) before it is released. Each find appends
 * the line "freed block of N bytes holds secret I" (I counts from 0 in the order given) to
 * the file FREE_SCANNER_REPORT. Without the two variables nothing is searched.
 *
 * Only glibc's own entry points are called from here (no stdio, no allocation), so that the
 * search never reenters itself. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void* __libc_malloc(size_t size);
void __libc_free(void* block);

enum { maximumSecrets = 16, maximumSecretLength = 512 };

static unsigned char secrets[maximumSecrets][maximumSecretLength];
static size_t secretLengths[maximumSecrets];
static size_t secretCount;
static int reportDescriptor = -1;

static int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

static void readSecrets(const char* list) {
    size_t length = 0;
    for (const char* at = list;; at += 2) {
        if (*at == ',' || *at == '\0') {
            if (length > 0 && secretCount < maximumSecrets) {
                secretLengths[secretCount++] = length;
            }
            length = 0;
            if (*at == '\0') {
                return;
            }
            ++at;
        }
        const int high = hexValue(at[0]);
        const int low = high < 0 ? -1 : hexValue(at[1]);
        if (low < 0 || length == maximumSecretLength || secretCount == maximumSecrets) {
            return;
        }
        secrets[secretCount][length++] = (unsigned char)(high * 16 + low);
    }
}

__attribute__((constructor)) static void startScanning(void) {
    const char* list = getenv("FREE_SCANNER_SECRETS");
    const char* report = getenv("FREE_SCANNER_REPORT");
    if (list == NULL || report == NULL) {
        return;
    }
    reportDescriptor = open(report, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (reportDescriptor >= 0) {
        readSecrets(list);
    }
}

/* "freed block of N bytes holds secret I", built in place: nothing may be allocated here. */
static void report(size_t blockSize, size_t secret) {
    char line[80] = "freed block of ";
    size_t length = strlen(line);
    const size_t numbers[] = {blockSize, secret};
    const char* after[] = {" bytes holds secret ", "\n"};
    for (size_t i = 0; i < 2; ++i) {
        char digits[24];
        size_t count = 0;
        size_t value = numbers[i];
        do {
            digits[count++] = (char)('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0) {
            line[length++] = digits[--count];
        }
        memcpy(line + length, after[i], strlen(after[i]));
        length += strlen(after[i]);
    }
    if (write(reportDescriptor, line, length) < 0) {
        return;
    }
}

static void scan(void* block) {
    if (block == NULL || secretCount == 0) {
        return;
    }
    const size_t size = malloc_usable_size(block);
    for (size_t i = 0; i < secretCount; ++i) {
        if (memmem(block, size, secrets[i], secretLengths[i]) != NULL) {
            report(size, i);
        }
    }
}

void free(void* block) {
    scan(block);
    __libc_free(block);
}

/* A block that realloc moves is released inside glibc, out of reach of free(); moving every
 * block here lets free() see the old one. */
void* realloc(void* block, size_t size) {
    if (block == NULL) {
        return __libc_malloc(size);
    }
    if (size == 0) {
        free(block);
        return NULL;
    }
    void* moved = __libc_malloc(size);
    if (moved == NULL) {
        return NULL;
    }
    const size_t held = malloc_usable_size(block);
    memcpy(moved, block, held < size ? held : size);
    free(block);
    return moved;
}

void* reallocarray(void* block, size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return NULL;
    }
    return realloc(block, total);
}
