// Feeds arbitrary bytes to the BER-TLV parser: it must never crash, read out of bounds or hang,
// and it must find what a plain reading of the elements finds: the value of the first element
// with the tag, as long as nothing before it is malformed. What it finds must also survive
// being built and parsed again, and nested values are searched the same way.
//
// Each search of malformed data ends in the parser's own exception, which costs far more than
// the search under the sanitizers; so the parser is asked for the tags the data holds, which it
// finds before anything malformed, and for tags it does not hold only at the top level.

#include "encoding/BerTlvBuilder.h"
#include "encoding/BerTlvParser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int maxDepth = 4;
constexpr size_t maxElementsSearched = 16;
constexpr size_t maxTagBytes = 4;
constexpr size_t maxLengthBytes = 4;
// Room for the elements of most inputs at once: growing the list step by step costs more than
// the reading under the sanitizers.
constexpr size_t elementsReserved = 32;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Element {
    uint32_t tag;
    size_t start; // of the value
    size_t length;
};

// The elements of one level, read plainly, up to the first malformed one: a tag of one byte, or
// of up to four when its first byte has all tag number bits set (bit 8 of each further byte
// marks another), then a length of one byte or, after 0x8N, of N bytes (N at most 4).
std::vector<Element> elementsOf(std::span<const uint8_t> data) {
    std::vector<Element> elements;
    elements.reserve(elementsReserved);
    size_t at = 0;
    while (at < data.size()) {
        uint32_t tag = data[at++];
        if ((tag & 0x1F) == 0x1F) {
            size_t tagBytes = 1;
            for (bool more = true; more; ++tagBytes) {
                if (at == data.size() || tagBytes == maxTagBytes) {
                    return elements;
                }
                more = (data[at] & 0x80) != 0;
                tag = tag << 8 | data[at++];
            }
        }
        if (at == data.size()) {
            return elements;
        }
        uint32_t length = data[at++];
        if ((length & 0x80) != 0) {
            const size_t count = length & 0x7F;
            if (count > maxLengthBytes || count > data.size() - at) {
                return elements;
            }
            length = 0;
            for (size_t i = 0; i < count; ++i) {
                length = length << 8 | data[at++];
            }
        }
        if (length > data.size() - at) {
            return elements;
        }
        elements.push_back({tag, at, length});
        at += length;
    }
    return elements;
}

// The builder writes one-byte tags only, and a byte that opens a multi-byte tag would not read
// back as one.
void checkRoundTrip(uint32_t tag, const Bytes& value) {
    if (tag > 0xFF || (tag & 0x1F) == 0x1F || value.empty()) {
        return;
    }
    BerTlvBuilder builder;
    builder.addPrimitive(static_cast<uint8_t>(tag), value);
    BerTlvParser reparsed(builder.build());
    require(reparsed.find(tag) == value);
    require(reparsed.atEnd());
}

// Tags the sessions ask for, and 0x1F, which no element can have.
constexpr uint32_t probedTags[] = {0x1F, 0x53, 0x7F49};

// The data is read in place; the parser gets the one copy it needs.
void explore(std::span<const uint8_t> data, int depth, std::set<Bytes>& explored) {
    BerTlvParser parser(Bytes(data.begin(), data.end()));
    const std::vector<Element> elements = elementsOf(data);
    // A few tags at most, so a plain array: the allocations of a set cost more than the search.
    std::array<uint32_t, maxElementsSearched> searched{};
    size_t searchedCount = 0;
    for (const Element& element : elements) {
        const auto searchedEnd = searched.begin() + static_cast<std::ptrdiff_t>(searchedCount);
        if (searchedCount == maxElementsSearched ||
            std::find(searched.begin(), searchedEnd, element.tag) != searchedEnd) {
            continue;
        }
        searched[searchedCount++] = element.tag;
        Bytes value = parser.find(element.tag);
        const auto start = data.begin() + static_cast<std::ptrdiff_t>(element.start);
        require(std::equal(value.begin(), value.end(), start,
                           start + static_cast<std::ptrdiff_t>(element.length)));
        require(value.empty() || parser.atEnd() == (element.start + value.size() == data.size()));
        checkRoundTrip(element.tag, value);
        // Repeated values would make the search exponential in the depth.
        if (depth < maxDepth && !value.empty()) {
            const auto [kept, fresh] = explored.insert(std::move(value));
            if (fresh) {
                explore(*kept, depth + 1, explored);
            }
        }
    }
    if (depth > 0) {
        return;
    }
    // A search through malformed data ends in the parser's exception, so malformed data is
    // searched once, for the tag no element can have.
    const bool wellFormed = elements.empty()
                                ? data.empty()
                                : elements.back().start + elements.back().length == data.size();
    for (const uint32_t tag : probedTags) {
        if (!wellFormed && tag != probedTags[0]) {
            break;
        }
        const bool held = std::any_of(elements.begin(), elements.end(),
                                      [tag](const Element& element) { return element.tag == tag; });
        require(held || parser.find(tag).empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::set<Bytes> explored;
    explore(std::span<const uint8_t>(data, size), 0, explored);
    return 0;
}
