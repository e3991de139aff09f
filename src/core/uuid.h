#pragma once

#include <QString>
#include <QUuid>

// A random (version 4) UUID text, lower case, without braces.
inline QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
