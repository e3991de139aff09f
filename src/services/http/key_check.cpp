/*
 * Compares a client's key with the configured one, reading every sent byte whatever it holds.
 */
#include "services/http/key_check.h"

#include <cstddef>

bool keyMatches(const QByteArray& expected, const QByteArray& given)
{
    if (expected.isEmpty())
        return false;
    const auto n = std::size_t(expected.size());
    // A length mismatch alone leaves diff nonzero. The modulo keeps reads inside expected when
    // more was sent, and n is never zero here.
    std::size_t diff = n ^ std::size_t(given.size());
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= std::size_t(static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[qsizetype(std::size_t(i) % n)]));
    return diff == 0;
}
