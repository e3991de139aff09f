#pragma once

#include "core/log.h"

#include <QString>
#include <stdexcept>

// Every error of the program carries its full text as UTF-8 in what(), for the log. A screen
// shows shown(): the same text, or a short Spanish reason when the full text is a library's
// technical one.
class PosError : public std::runtime_error {
public:
    explicit PosError(const QString& text) : std::runtime_error(text.toStdString()), m_shown(text) {}
    PosError(const QString& text, const QString& shown) : std::runtime_error(text.toStdString()), m_shown(shown) {}
    QString text() const { return QString::fromUtf8(what()); }
    QString shown() const { return m_shown; }

private:
    QString m_shown;
};

// What a screen shows for a caught error. When that is a reason in place of the technical text,
// the technical text goes to the log here, so that no caller loses it.
inline QString shownError(const std::exception& e)
{
    const QString full = QString::fromUtf8(e.what());
    const auto* own = dynamic_cast<const PosError*>(&e);
    if (!own || own->shown() == full)
        return full;
    logLine(QStringLiteral("Detalle del error: ") + full);
    return own->shown();
}

// A refused operation of the business rules; shown as "Bad state: " and the message.
class StateError : public PosError {
public:
    explicit StateError(const QString& message) : PosError(QStringLiteral("Bad state: ") + message), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Any failure of the embedded store.
class StoreError : public PosError {
public:
    using PosError::PosError;
};

// A put refused by a unique index that does not replace.
class UniqueIndexError : public StoreError {
public:
    using StoreError::StoreError;
};

// A preference that could not be read or written.
class PreferencesError : public PosError {
public:
    using PosError::PosError;
};

// A record that cannot be written as JSON (a non-finite number).
class EncodingError : public PosError {
public:
    using PosError::PosError;
};

// JSON that does not have the shape or the types a reader expects.
class FormatError : public PosError {
public:
    using PosError::PosError;
};
