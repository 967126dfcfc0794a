// Feeds the subject alternative name check and builder a few names of any shape (the input
// split at line ends): a name the check accepts must be built, with its form and its value
// exactly as given (an IP address as the octets the check parsed), and a list holding a name
// the check refuses must not be built at all.

#include "crypto/OpenSSLException.h"
#include "crypto/SubjectAltNames.h"

#include <arpa/inet.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr size_t maxNames = 4;

std::vector<std::string> namesOf(const uint8_t* data, size_t size) {
    std::vector<std::string> names(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            names.back() += static_cast<char>(data[i]);
        } else if (names.size() < maxNames) {
            names.emplace_back();
        }
    }
    return names;
}

std::string bytesOf(const ASN1_STRING* text) {
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
            static_cast<size_t>(ASN1_STRING_length(text))};
}

// The octets of an address the check accepted, as inet_pton reads it.
std::string addressOctets(const std::string& address) {
    std::array<unsigned char, 16> octets{};
    if (inet_pton(AF_INET, address.c_str(), octets.data()) == 1) {
        return {reinterpret_cast<const char*>(octets.data()), 4};
    }
    require(inet_pton(AF_INET6, address.c_str(), octets.data()) == 1);
    return {reinterpret_cast<const char*>(octets.data()), 16};
}

void requireBuiltAsGiven(const GENERAL_NAME& built, const std::string& name) {
    int type = 0;
    const auto* value = static_cast<const ASN1_STRING*>(GENERAL_NAME_get0_value(&built, &type));
    const size_t colon = name.find(':');
    const std::string form = name.substr(0, colon + 1);
    const std::string given = name.substr(colon + 1);
    if (form == "IP:") {
        require(type == GEN_IPADD && bytesOf(value) == addressOctets(given));
        return;
    }
    require((form == "DNS:" && type == GEN_DNS) || (form == "email:" && type == GEN_EMAIL) ||
            (form == "URI:" && type == GEN_URI));
    require(bytesOf(value) == given);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> names = namesOf(data, size);
    bool allAccepted = true;
    for (const std::string& name : names) {
        const std::string problem = subjectAltNameProblem(name);
        require(problem.empty() || problem == std::string("A subject alternative name must be ") +
                                                  subjectAltNameForms);
        allAccepted = allAccepted && problem.empty();
    }
    GeneralNamesPtr built;
    try {
        built = makeSubjectAltNames(names);
    } catch (const OpenSSLException&) {
        require(!allAccepted);
        return 0;
    }
    require(allAccepted && built);
    require(static_cast<size_t>(sk_GENERAL_NAME_num(built.get())) == names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        requireBuiltAsGiven(*sk_GENERAL_NAME_value(built.get(), static_cast<int>(i)), names[i]);
    }
    return 0;
}
