#pragma once

#include <QByteArray>

// Whether a key sent by a client equals the configured one, in time that depends only on the
// length of what was sent, never on where the first difference is. An empty configured key
// matches nothing.
bool keyMatches(const QByteArray& expected, const QByteArray& given);
